// The data file's header chunk ("GEN8"; "GEN7" and "GENL" read the same way) and the globals it
// sets. Main thread only, during start-up.
#pragma once

#include <cstdint>

#include "core/RuntimeMode.h"    // g_isVesk: runtime generation above 1
#include "core/VariableNames.h"  // g_subFunctionsOption: version > 14, newer VARI, FUNC and CODE layouts
#include "data/DataFileBase.h"    // g_wadVersion, g_WadGameSpeed: read by chunk readers below run

extern const uint8_t* g_pHeader;     // the header chunk's data, in place
extern uint8_t g_DebugBuild;         // 0: the game runs for debugging
extern int g_FileVersion;            // 800, or 700 for GEN7/GENL files
extern char* g_pGameConfigName;      // configuration name ("Default" when none; owned)
extern char* g_pGameProjectName;     // project name (owned; empty when the header names none)
extern uint8_t Game_GUID[16];
extern uint32_t g_SteamAppId;
extern int g_DebuggerServerPort;     // 6502 unless the header names one
extern int g_InitialScreenSizeX;     // the header's wanted window
extern int g_InitialScreenSizeY;
extern uint32_t g_InitialScreenFlags;
extern int g_RoomMaxId;              // largest instance and tile ids placed by the rooms
extern int g_RoomMaxTileId;
extern uint32_t g_GameFileCRC;
extern uint8_t g_GameFileMD5[16];
extern int64_t g_GameFileTime;       // seconds since 1970 UTC
extern int g_RoomOrderCount;         // the room order, in place (count and indices)
extern const int32_t* g_pRoomOrder;
extern const uint8_t* g_pKQS2Header; // the frame-rate field, or null

// First pass: reads the identity, window and version fields and registers the built-ins.
// False when the chunk is too short for its version or refers outside the file.
bool Header_GetResolution(const uint8_t* chunk, uint32_t length);
// Second pass: the fields again, the file's CRC, MD5 and time (logged), the room order and the
// frame rate. False for a version of 5 or below and for a chunk too short for its version.
bool Header_Load(const uint8_t* chunk, uint32_t length);
// Frees the texts the header set.
void Header_Free();
