// Failed internal checks; see InternalCheck.h.
#include "core/InternalCheck.h"

#include <cstdio>
#include <cstdlib>

void QZInternalCheckFailed(const char* expression, const char* file, int line) {
  fprintf(stderr, "Internal check failed: %s (%s:%d)\n", expression, file, line);
  // Flushed before abort, which need not flush open streams, so the report is written first.
  fflush(stderr);
  // abort raises SIGABRT and runs no exit handlers, so the call never returns.
  abort();
}
