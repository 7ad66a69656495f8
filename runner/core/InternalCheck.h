// Internal checks: conditions the runner relies on that no script can cause. A failed check
// reports the expression, the source file and the line on standard error and stops the process.
#pragma once

[[noreturn]] void QZInternalCheckFailed(const char* expression, const char* file, int line);

#define QZ_INTERNAL_CHECK(expr) \
  do {                          \
    if (!(expr)) QZInternalCheckFailed(#expr, __FILE__, __LINE__); \
  } while (0)
