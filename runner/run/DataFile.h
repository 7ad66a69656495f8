// The game data file: finding and reading it (RunnerLoadGame), the two passes over its chunk
// container (GetResolution at start-up, LoadGameData when the game loads), the debug-info file
// beside it, and the bounds-checked access every chunk reader uses.
//
// Container: "FORM", a u32 length (file length - 8), then chunks of a 4-character id, a u32 length
// and the data, each starting at a multiple of 4. Every reference inside chunk data is a u32 offset
// from the start of the file, 0 meaning none. The file stays in memory for the whole run and
// records are read in place.
//
// Untrusted input: a wrong container length, a chunk that is misaligned or runs past the end, and a
// reference outside the file all fail the load ("Failed to load the game", exit status 1). Nothing
// is ever read outside the file. Main thread only.
//
// One rule for every chunk reader: a count that cannot fit in what holds it (a record table's count
// past the chunk's end, a list past its record) and a reference that is neither 0 nor inside the
// file (a record, a name, a page entry, a texture page's image) refuse the whole file at load; the
// start ends with "damaged at chunk "<id>" (offset <n>): its contents could not be read" and status
// 1. No reader cuts a count to what fits or skips a bad reference, so a damaged file never starts
// and fails later at a draw or a lookup. A reference of 0 is "none" and is read as an empty slot.
#pragma once

#include <cstdint>

#include "data/DataFileBase.h"  // the file's extent and the bounds-checked access every chunk reader uses

class IniFile;
struct SLLVMVars;
struct QZCodeTriple;

extern uint8_t* g_pGameFileBuffer;   // the file's bytes (memory-manager block, kept for the run)
extern IniFile* g_pGameINI;          // the parsed "options.ini", or null (owned)
extern char* g_pGameINIPath;         // where "options.ini" is looked for (owned)

extern SLLVMVars* g_pLLVMVars;       // the compiled code's tables (owned)
extern int g_nLLVMCodeEntries;       // their code count, copied at start-up
extern bool g_fQZC;                  // this runner runs compiled code
extern bool g_fCodeInFile;           // the data file carries a CODE chunk

extern int g_numGlobalScripts;       // GLOB: code indices of the global scripts, in place
extern const int32_t* g_pGlobalScripts;
extern int g_numGameEndScripts;      // KQEN: code indices run by game_end, in place
extern const int32_t* g_pGameEndScripts;
extern const uint8_t* g_pTexturePageChunk;  // TPAG data, in place
// The reader of the extension chunk ("EXTN"), set by the platform layer that owns the packages;
// while null the chunk is skipped.
extern int (*g_pExtensionChunkLoader)(const uint8_t* chunk, uint32_t size, uint8_t* base);

// ---- Loading --------------------------------------------------------------------------------

// Takes the compiled code's tables, resolves g_pGameName, looks for "options.ini" and the
// debug-info file, and reads the data file into memory. Without a file it shows "Unable to find
// game!!: <name>" and ends the process with status 1.
void RunnerLoadGame();
// First pass: the header and the code tables (CODE, STRG, VARI). False when the container or one
// of those chunks is broken; the second pass then fails the load.
bool GetResolution(uint8_t* bytes, int length);
// Logs "LoadGameData()" and runs LoadGameData on the loaded file.
bool RunnerLoadWad();
// Why the game could not be loaded or prepared (the first problem found), for the line a failed
// start ends with on standard error.
const char* DataFile_FailureReason();
// Second pass: every chunk in file order, then the binding of the compiled code by name.
// bytes[length] must be a 0 outside the file (RunnerLoadGame reads the file into a buffer one byte
// longer): names are read in place and checked to end inside the file, but page entries are
// rewritten in place after them, and a damaged file can place an entry over the end of a name;
// the name then still ends before the buffer does.
bool LoadGameData(uint8_t* bytes, int length);

// The debug-info file (".qzdebug" beside the data file): DBGI, INST and SCPT tables; the whole
// file as loaded (null and 0 when there is none).
extern uint8_t* g_pDebugFile;
extern int g_DebugFileLength;
void LoadDebugInfo(uint8_t* bytes, int length);
// The debug record of a code entry, or null.
const uint8_t* GetDebugInfo(int codeIndex);

// Forgets the data file (the bytes stay), frees the compiled code's record and the debug info.
void FINALIZE_Runner_Form();
