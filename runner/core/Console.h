// Consoles: the interface through which all diagnostic text of the runner is printed.
//   dbg_csol and rel_csol share one TConsole (debug flag set); init_csol starts as a console that
//   discards its text, until start-up points it at the debug console.
// TConsole::Output prints the whole formatted text on standard output, then hands a copy cut to
// 4096 bytes to a connected debugger, to the system log (g_OutputDebugOutput) and to the output file
// ("-debugoutput" for the debug console, else "-output"). Output may be called from any thread.
#pragma once

class tagIConsole {
 public:
  constexpr tagIConsole() = default;
  virtual ~tagIConsole() = default;
  virtual bool Create(const wchar_t* title, bool flag) = 0;
  virtual void Output(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
 public:
  constexpr explicit TConsole(bool debug = false) : m_bDebug(debug) {}
  bool Create(const wchar_t* title, bool flag) override;
  void Output(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));

  bool m_bDebug = false;
};

class DummyConsole : public tagIConsole {
 public:
  constexpr DummyConsole() = default;
  bool Create(const wchar_t* title, bool flag) override;
  void Output(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
};

extern tagIConsole* dbg_csol;
extern tagIConsole* rel_csol;
extern tagIConsole* init_csol;

// The two console objects behind the pointers above. They are made before any other initialiser
// runs and never destroyed, so output from static destructors and late threads stays safe.
extern TConsole& _dbg_csol;
extern DummyConsole& g_dummyConsole;

// Console switches, set by the command line (start-up) and the debug built-ins.
extern bool g_OutputDebugOutput;            // "-outputdebugstring": copy to the system log
extern bool g_DebugConsoleOutput;           // "-debugoutput" named a file
extern char* g_DebugConsoleOutputFileName;  // its name (owned by start-up)
extern bool g_ConsoleOutput;                // "-output" named a file
extern char* g_ConsoleOutputFileName;       // its name (owned by start-up)
// While set, nothing is printed on standard output (the other destinations still receive text).
extern bool g_InhibitConsoleStdout;

// Start-up's entries for the console switches: each takes a copy of the file name (null clears the
// switch). Console_SetStartupToDebug makes init_csol write where the debug console writes.
void Console_SetDebugOutputFile(const char* fileName);
void Console_SetOutputFile(const char* fileName);
void Console_SetStartupToDebug();
