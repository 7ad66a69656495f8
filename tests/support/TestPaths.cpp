/*
 * Gives each build-configured path macro a named constant in testpaths. Defining them in this
 * single file lets other files read the values through TestPaths.h.
 */
#include "support/TestPaths.h"

namespace testpaths {
const char* const kTestGame = QZ_PATH_TESTGAME;
const char* const kGame = QZ_PATH_GAME;
const char* const kGameDataFile = QZ_PATH_GAME_DATAFILE;
const char* const kDataFileTool = QZ_PATH_DATAFILE_TOOL;
const char* const kGameDataTool = QZ_PATH_GAMEDATA_TOOL;
const char* const kGameDir = QZ_PATH_GAME_DIR;
const char* const kObservedGame = QZ_PATH_OBSERVED_GAME;
const char* const kSourceDir = QZ_PATH_SOURCE_DIR;
const char* const kPython = QZ_PATH_PYTHON;
}  // namespace testpaths
