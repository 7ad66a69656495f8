// The runner's command line: one text of switches (g_pCommandLine) parsed by ProcessCommandLine
// into the switch globals below; its tokens are also kept as an argument vector (g_pArgV,
// g_nArgC) for the parameter built-ins. Main thread only, during start-up.
#pragma once

#include "core/RuntimeMode.h"  // g_bHeadless

extern char* g_pCommandLine;  // the command line being run (owned; RunGame replaces it)
extern char** g_pArgV;        // its tokens, in order (owned copies)
extern int g_nArgC;

extern char* g_pGameName;     // "-game": the data file's path (owned), null until known
extern char* g_pExitGameName; // "-exit": the data file RunGame names at shut-down (owned), or null

extern bool g_DebugMode;      // "-debug" (only before "-game") or options.ini "Debug"; defined with
                              // the data structures, whose built-ins it switches
extern bool g_fVMTrace;       // "-trace"
extern bool g_fVMDebug;       // "-vmtrace"
extern bool ExtDisabled;      // "-ext": native extension functions are not called
extern bool g_fNoAudio;       // "-noaudio"
extern bool g_fInAWindow;     // "-inawindow": clears the full-screen bit of the header's screen flags
extern bool g_SteamWorkshop;  // "-steam" or header screen flag 0x1000
extern bool g_bIntelClear;    // "-intel": graphics clears are done by hand
extern bool g_DebugNetworkOutput;  // "-networkdebug"
extern bool g_RunTest;        // "-runTest": the shell's splash states end at once
extern bool g_IO_Record;      // "-record"
extern bool g_IO_Playback;    // "-playback"
extern char* g_pIO_RecordFileName;  // their file (owned)
extern bool g_bUseInterpreter;      // reset to true by every parse
extern bool g_bSleepMarginSet;      // "-sleepmargin" was given: its value wins over the options'
extern int g_SleepMarginSwitch;     // its milliseconds
extern bool g_bNoErrorsSwitch;      // "-noerrors" was given: it survives the options' defaults
extern char* g_pProfileDumpFile;    // "-profiledump" file (owned) and interval
extern int g_ProfileDumpInterval;

// Reads the token starting at or after pos into the argument vector and returns the position
// after it. A token longer than 2046 characters is cut to its first 2046 characters.
const char* GetNextCmd(const char* pos, const char* line);

// Resets the switches, then applies every switch of line (null or empty: only the resets).
void ProcessCommandLine(const char* line);

// Frees the argument vector and the texts the switches own.
void CommandLine_Free();
