// The console objects and their output; see Console.h.
#include "core/Console.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/DebuggerOutput.h"

bool g_OutputDebugOutput = false;
bool g_DebugConsoleOutput = false;
char* g_DebugConsoleOutputFileName = nullptr;
bool g_ConsoleOutput = false;
char* g_ConsoleOutputFileName = nullptr;
bool g_InhibitConsoleStdout = false;

namespace {
// Holds a console in static storage without ever running its destructor.
template <typename T>
union NeverDestroyed {
  template <typename... Args>
  constexpr explicit NeverDestroyed(Args... args) : value(args...) {}
  ~NeverDestroyed() {}
  T value;
};

constinit NeverDestroyed<TConsole> g_debugConsoleStorage(true);
constinit NeverDestroyed<DummyConsole> g_dummyConsoleStorage;
}  // namespace

TConsole& _dbg_csol = g_debugConsoleStorage.value;
DummyConsole& g_dummyConsole = g_dummyConsoleStorage.value;

constinit tagIConsole* dbg_csol = &g_debugConsoleStorage.value;
constinit tagIConsole* rel_csol = &g_debugConsoleStorage.value;
constinit tagIConsole* init_csol = &g_dummyConsoleStorage.value;

namespace {
constexpr size_t kCopySize = 4096;

void AppendToFile(const char* fileName, const char* text) {
  FILE* f = fopen(fileName, "a+");
  if (f == nullptr) return;
  fprintf(f, "%s", text);
  fclose(f);
}

// The file names live for the whole run once set; they come from the system allocator so that the
// console works before and after the memory manager.
void ReplaceName(char*& name, bool& flag, const char* fileName) {
  free(name);
  name = (fileName != nullptr && fileName[0] != '\0') ? strdup(fileName) : nullptr;
  flag = name != nullptr;
}
}  // namespace

bool TConsole::Create(const wchar_t* /*title*/, bool /*flag*/) { return true; }

void TConsole::Output(const char* fmt, ...) {
  if (fmt == nullptr) return;

  va_list args;
  va_start(args, fmt);
  // Standard output gets the whole text, however long.
  if (!g_InhibitConsoleStdout) {
    va_list copy;
    va_copy(copy, args);
    vfprintf(stdout, fmt, copy);
    va_end(copy);
  }
  char buffer[kCopySize];
  vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  if (!g_InhibitConsoleStdout) fflush(stdout);

  if (g_bSendDebuggerOutput) Debug_BufferOutput(buffer);
  if (g_OutputDebugOutput) syslog(LOG_NOTICE, "%s", buffer);

  if (m_bDebug && g_DebugConsoleOutput && g_DebugConsoleOutputFileName != nullptr) {
    AppendToFile(g_DebugConsoleOutputFileName, buffer);
  } else if (g_ConsoleOutput && g_ConsoleOutputFileName != nullptr) {
    AppendToFile(g_ConsoleOutputFileName, buffer);
  }
}

bool DummyConsole::Create(const wchar_t* /*title*/, bool /*flag*/) { return true; }

void DummyConsole::Output(const char* /*fmt*/, ...) {}

void Console_SetDebugOutputFile(const char* fileName) {
  ReplaceName(g_DebugConsoleOutputFileName, g_DebugConsoleOutput, fileName);
}

void Console_SetOutputFile(const char* fileName) {
  ReplaceName(g_ConsoleOutputFileName, g_ConsoleOutput, fileName);
}

void Console_SetStartupToDebug() { init_csol = dbg_csol; }
