// Helpers shared by the value tests: rendering a value to a std::string, and capturing runtime
// errors with errors suppressed (so operations go on with their fallbacks and the test can check
// both the message and what the operation left behind).
#pragma once

#include <string>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"

inline std::string ValueText(const RValue& v) {
  struct Buffer {
    char* buf = nullptr;
    ~Buffer() { MemoryManager::Free(buf); }  // also when a runtime error unwinds
  } b;
  char* pos = nullptr;
  int capacity = 0;
  STRING_RValue(&pos, &b.buf, &capacity, &v);
  return b.buf != nullptr ? b.buf : "";
}

// While alive, runtime errors are suppressed and recorded.
class ErrorCapture {
 public:
  ErrorCapture() : m_saved(g_fSuppressErrors) {
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
  }
  ~ErrorCapture() {
    g_fSuppressErrors = m_saved;
    Code_Error_Occured = false;
  }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  bool Occurred() const { return Code_Error_Occured; }
  // The message of the last error, or "" when none was raised since the capture began (or the
  // last Reset).
  std::string Message() const { return Code_Error_Occured ? Error_LastMessage() : ""; }
  void Reset() { Code_Error_Occured = false; }

 private:
  bool m_saved;
};
