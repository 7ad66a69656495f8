// The command line and its switches; see CommandLine.h.
#include "run/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/OverlayPages.h"
#include "run/Options.h"

char* g_pCommandLine = nullptr;
char** g_pArgV = nullptr;
int g_nArgC = 0;
char* g_pGameName = nullptr;
char* g_pExitGameName = nullptr;
bool g_fVMTrace = false;
bool g_fVMDebug = false;
bool ExtDisabled = false;
bool g_fInAWindow = false;
bool g_SteamWorkshop = false;
bool g_bIntelClear = false;
bool g_DebugNetworkOutput = false;
bool g_RunTest = false;
bool g_IO_Record = false;
bool g_IO_Playback = false;
char* g_pIO_RecordFileName = nullptr;
bool g_bUseInterpreter = true;
bool g_bSleepMarginSet = false;
char* g_pProfileDumpFile = nullptr;
int g_ProfileDumpInterval = 0;
int g_SleepMarginSwitch = 10;
bool g_bNoErrorsSwitch = false;

namespace {

constexpr size_t kMaxToken = 2046;
char g_token[kMaxToken + 1];

char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

void ReplaceText(char*& slot, const char* text) {
  MemoryManager::Free(slot);
  slot = text ? CopyText(text) : nullptr;
}

void FreeArgs() {
  for (int i = 0; i < g_nArgC; ++i) MemoryManager::Free(g_pArgV[i]);
  MemoryManager::Free(g_pArgV);
  g_pArgV = nullptr;
  g_nArgC = 0;
}

// Reads the next token; returns null at the end of the line.
const char* NextToken(const char*& pos, const char* line) {
  pos = GetNextCmd(pos, line);
  return g_token[0] ? g_token : nullptr;
}

const char kUsage[] =
    "usage: tolvic [-game <data file>] [switches]\n"
    "  -game <file>          the game data file to run\n"
    "  -headless             run without a window, error windows or the collector\n"
    "  -debug                debug mode (only before -game)\n"
    "  -noaudio              no audio output\n"
    "  -inawindow            start in a window, not full screen\n"
    "  -noerrors             do not show runtime error windows\n"
    "  -output <file>        write the console to a file\n"
    "  -debugoutput <file>   write the debug console and start-up trace to a file\n"
    "  -outputdebugstring    echo the console as debug strings\n"
    "  -record <file>        record the input to a file\n"
    "  -playback <file>      play the input back from a file\n"
    "  -runTest              test run: start-up without the splash's pauses\n"
    "  -exit <file>          the data file to run when the game ends\n"
    "  -ext                  do not call native extensions\n"
    "  -sleepmargin <ms>     the frame wait's sleep margin\n"
    "  -profiledump <file> <n>  write a profile every n frames\n"
    "  -trace, -vmtrace      trace the byte-code interpreter\n"
    "  -steam, -intel, -audiodebug, -networkdebug  platform and debugging switches\n"
    "  -help, --help         this text\n";

// Switches of the runners of other platforms: accepted and ignored without a word.
bool IsOtherPlatformSwitch(const char* tok) {
  static const char* const kOther[] = {"-oldexec",         "-minidump", "-fullminidump", "-software",    "-vanillaGFX",
                                       "-multivb",          "-novb",     "-compresstextures", "-manualvsync",
                                       "-nodirectinput"};
  for (const char* s : kOther)
    if (!std::strcmp(tok, s)) return true;
  return false;
}

}  // namespace

const char* GetNextCmd(const char* pos, const char* line) {
  (void)line;
  g_token[0] = '\0';
  while (*pos && static_cast<unsigned char>(*pos) < '!') ++pos;
  if (!*pos) return pos;
  size_t n = 0;
  bool quoted = false;
  // A character below '!' ends the token unless it is quoted; quotes toggle and are not copied.
  // A token longer than the buffer is cut (the rest of it is skipped) rather than stopping the run.
  for (; *pos; ++pos) {
    unsigned char c = static_cast<unsigned char>(*pos);
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c < '!' && !quoted) break;
    if (n < kMaxToken) g_token[n++] = static_cast<char>(c);
  }
  g_token[n] = '\0';
  g_pArgV = static_cast<char**>(
      MemoryManager::ReAlloc(g_pArgV, sizeof(char*) * (g_nArgC + 1), __FILE__, __LINE__, false));
  g_pArgV[g_nArgC++] = CopyText(g_token);
  return pos;
}

void ProcessCommandLine(const char* line) {
  g_DebugMode = false;
  ExtDisabled = false;
  g_IO_Record = false;
  g_IO_Playback = false;
  g_bUseInterpreter = true;
  g_fNoAudio = false;
  g_fInAWindow = false;
  // The shell parses twice (at launch and with the rebuilt line): the overlay pages a switch of an
  // earlier parse chose do not outlive it.
  GraphicsPerf::ms_DisplayFlags = 0;
  if (!line || !*line) return;

  FreeArgs();
  // "-debug" counts only while no data file is known: neither named earlier in this line nor set
  // before the parse.
  bool gameKnown = g_pGameName != nullptr;
  const char* pos = line;
  while (const char* tok = NextToken(pos, line)) {
    if (!std::strcmp(tok, "-game")) {
      if (const char* arg = NextToken(pos, line)) ReplaceText(g_pGameName, arg);
      gameKnown = true;
    } else if (!std::strcmp(tok, "-debug")) {
      if (!gameKnown) {
        g_DebugMode = true;
        GraphicsPerf::ms_DisplayFlags = 0x02;  // the frame bars and the frame rate
      }
    } else if (!std::strcmp(tok, "-trace")) {
      g_fVMTrace = true;
    } else if (!std::strcmp(tok, "-vmtrace")) {
      g_fVMDebug = true;
    } else if (!std::strcmp(tok, "-ext")) {
      ExtDisabled = true;
    } else if (!std::strcmp(tok, "-noerrors")) {
      option_displayerrors = false;
      g_bNoErrorsSwitch = true;
    } else if (!std::strcmp(tok, "-noaudio")) {
      g_fNoAudio = true;
    } else if (!std::strcmp(tok, "-inawindow")) {
      g_fInAWindow = true;
    } else if (!std::strcmp(tok, "-outputdebugstring")) {
      g_OutputDebugOutput = true;
    } else if (!std::strcmp(tok, "-output")) {
      if (const char* arg = NextToken(pos, line)) Console_SetOutputFile(arg);
    } else if (!std::strcmp(tok, "-debugoutput")) {
      if (const char* arg = NextToken(pos, line)) {
        Console_SetDebugOutputFile(arg);
        Console_SetStartupToDebug();
      }
    } else if (!std::strcmp(tok, "-record") || !std::strcmp(tok, "-playback")) {
      bool record = tok[1] == 'r';
      if (const char* arg = NextToken(pos, line)) {
        ReplaceText(g_pIO_RecordFileName, arg);
        (record ? g_IO_Record : g_IO_Playback) = true;
      }
    } else if (!std::strcmp(tok, "-steam")) {
      g_SteamWorkshop = true;
    } else if (!std::strcmp(tok, "-intel")) {
      g_bIntelClear = true;
    } else if (!std::strcmp(tok, "-audiodebug")) {
      GraphicsPerf::ms_DisplayFlags |= 0x10;  // the audio debug page
    } else if (!std::strcmp(tok, "-networkdebug")) {
      g_DebugNetworkOutput = true;
    } else if (!std::strcmp(tok, "-headless")) {
      // No window means no error window either, and a headless run does not collect.
      g_bHeadless = true;
      g_fNoErrorWindow = true;
      g_fDoGC = false;
    } else if (!std::strcmp(tok, "-profiledump")) {
      if (const char* arg = NextToken(pos, line)) ReplaceText(g_pProfileDumpFile, arg);
      if (const char* arg = NextToken(pos, line)) g_ProfileDumpInterval = std::atoi(arg);
    } else if (!std::strcmp(tok, "-sleepmargin")) {
      if (const char* arg = NextToken(pos, line)) {
        g_SleepMarginSwitch = std::atoi(arg);
        g_bSleepMarginSet = true;
      }
    } else if (!std::strcmp(tok, "-runTest")) {
      g_RunTest = true;
    } else if (!std::strcmp(tok, "-exit")) {
      if (const char* arg = NextToken(pos, line)) ReplaceText(g_pExitGameName, arg);
    } else if (!std::strcmp(tok, "-minidumpdir") || !std::strcmp(tok, "-dir") || !std::strcmp(tok, "-qzdebugpath")) {
      NextToken(pos, line);  // accepted with their argument; nothing to do on this platform
    } else if (!std::strcmp(tok, "-help") || !std::strcmp(tok, "--help")) {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (tok[0] == '-' && !IsOtherPlatformSwitch(tok)) {
      // Named so that a mistyped switch does not pass unnoticed; the run goes on, since a game
      // may read switches of its own through its parameters.
      std::fprintf(stderr, "unknown switch %s (ignored; -help lists the switches)\n", tok);
    }
    // Every token that is no switch is ignored here (the game can read it as a parameter).
  }
}

void CommandLine_Free() {
  FreeArgs();
  ReplaceText(g_pGameName, nullptr);
  ReplaceText(g_pExitGameName, nullptr);
  ReplaceText(g_pIO_RecordFileName, nullptr);
  ReplaceText(g_pProfileDumpFile, nullptr);
}
