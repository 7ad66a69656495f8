// Runtime error reporting; see Error.h.
#include "core/Error.h"

#include <cstdarg>
#include <cstdio>

bool g_fSuppressErrors = false;
bool Code_Error_Occured = false;

namespace {
char g_lastError[1024];
}

void QZError(const char* fmt, ...) {
  if (g_fSuppressErrors) {
    Code_Error_Occured = true;
    return;
  }
  va_list args;
  va_start(args, fmt);
  vsnprintf(g_lastError, sizeof g_lastError, fmt, args);
  va_end(args);
}

extern "C" void QZErrorC(const char* text) { QZError("%s", text); }

const char* Error_LastMessage() { return g_lastError; }
