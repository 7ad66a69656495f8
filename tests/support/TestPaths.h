// Where the build put the programs and files the tests run. The paths are set for
// tests/support/TestPaths.cpp alone: every other test object then compiles to the same command in
// every checkout, so checkouts share the compiler cache. The names stay the macros the tests have
// always used; each one is a const char* now, so build longer paths with std::string.
#pragma once

namespace testpaths {
extern const char* const kTestGame;     // the runner with the test games compiled in
extern const char* const kGame;         // the shipped runner
extern const char* const kGameDataFile; // the game's data file
extern const char* const kDataFileTool; // the data-file writer
extern const char* const kGameDataTool; // the game's data-file builder
extern const char* const kGameDir;      // the folder holding the game and its audio groups
extern const char* const kObservedGame; // the game with the test observer
extern const char* const kSourceDir;    // the source tree
extern const char* const kPython;       // the Python interpreter the build found (the layer check)
}  // namespace testpaths

#define QZ_TESTGAME_PATH (::testpaths::kTestGame)
#define QZ_GAME_PATH (::testpaths::kGame)
#define QZ_GAME_DATAFILE (::testpaths::kGameDataFile)
#define QZ_DATAFILE_TOOL (::testpaths::kDataFileTool)
#define QZ_GAMEDATA_TOOL (::testpaths::kGameDataTool)
#define QZ_GAME_DIR (::testpaths::kGameDir)
#define QZ_OBSERVED_GAME (::testpaths::kObservedGame)
#define QZ_SOURCE_DIR (::testpaths::kSourceDir)
#define QZ_PYTHON (::testpaths::kPython)
