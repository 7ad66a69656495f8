// Console text buffered for a connected debugger; see DebuggerOutput.h.
#include "core/DebuggerOutput.h"

#include <cstring>

#include "core/Thread.h"

bool g_bSendDebuggerOutput = false;

namespace {
constexpr size_t kOutputBufferSize = 32768;
// Static storage: the console calls in here from any thread, sometimes while the memory manager's
// lock is held, so the buffer is never allocated under this lock.
char g_DebuggerOutputBuffer[kOutputBufferSize];
size_t g_DebuggerOutputUsed = 0;

// Console output comes from any thread; the buffer is appended under this lock. It is never
// destroyed, so output from threads still running at exit finds it intact.
Mutex& OutputMutex() {
  static Mutex* mutex = new Mutex("DebugOutputMutex");
  return *mutex;
}
}  // namespace

void Debug_BufferOutput(const char* text) {
  if (text == nullptr) return;
  Mutex_AutoLock lock(&OutputMutex());
  size_t len = strlen(text);
  if (g_DebuggerOutputUsed + len > kOutputBufferSize - 2) return;
  memcpy(g_DebuggerOutputBuffer + g_DebuggerOutputUsed, text, len + 1);
  g_DebuggerOutputUsed += len;
}

const char* Debug_GetBufferedOutput() { return g_DebuggerOutputBuffer; }

void Debug_ClearBufferedOutput() {
  Mutex_AutoLock lock(&OutputMutex());
  g_DebuggerOutputBuffer[0] = '\0';
  g_DebuggerOutputUsed = 0;
}
