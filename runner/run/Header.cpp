// The header chunk; see Header.h.
#include "run/Header.h"
#include "run/KQLFunctions.h"

#include <cstring>
#include <ctime>

#include "core/Console.h"
#include "core/DebuggerTags.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "draw/WindowSettings.h"
#include "room/Room.h"
#include "run/CommandLine.h"
#include "run/DataFile.h"
#include "run/RunGlobals.h"

const uint8_t* g_pHeader = nullptr;
uint8_t g_DebugBuild = 1;
int g_FileVersion = 800;
char* g_pGameConfigName = nullptr;
char* g_pGameProjectName = nullptr;
uint8_t Game_GUID[16];
uint32_t g_SteamAppId = 0;
int g_DebuggerServerPort = 6502;
int g_InitialScreenSizeX = 1024;
int g_InitialScreenSizeY = 768;
uint32_t g_InitialScreenFlags = 0;
int g_RoomMaxId = 100000;
int g_RoomMaxTileId = 10000000;
uint32_t g_GameFileCRC = 0;
uint8_t g_GameFileMD5[16];
int64_t g_GameFileTime = 0;
int g_RoomOrderCount = 0;
const int32_t* g_pRoomOrder = nullptr;
const uint8_t* g_pKQS2Header = nullptr;

namespace {

constexpr uint32_t kFixedPart = 132;  // up to and including the room count at 128

char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

void SetText(char*& slot, const char* text) {
  MemoryManager::Free(slot);
  slot = text ? CopyText(text) : nullptr;
}

// The room order must fit the chunk; so must the frame rate after it when the header has one.
bool CheckLength(const uint8_t* chunk, uint32_t length, int version, bool vesk) {
  if (length < kFixedPart) return false;
  uint32_t rooms = WAD_U32(chunk + 128);
  if (rooms > (length - kFixedPart) / 4) return false;
  if (version >= 14 && vesk && static_cast<uint64_t>(172) + 4ull * rooms + 4 > length) return false;
  return true;
}

void ReadWindow(const uint8_t* chunk) {
  g_InitialScreenSizeX = WAD_I32(chunk + 60);
  g_InitialScreenSizeY = WAD_I32(chunk + 64);
  g_InitialScreenFlags = WAD_U32(chunk + 68);
  // The application surface is made at the window's size.
  g_ApplicationWidth = g_OldApplicationWidth = g_InitialScreenSizeX;
  g_ApplicationHeight = g_OldApplicationHeight = g_InitialScreenSizeY;
  if (g_fInAWindow) g_InitialScreenFlags &= ~1u;
}

void LogTime(const char* label, int64_t seconds) {
  time_t t = static_cast<time_t>(static_cast<int32_t>(static_cast<uint32_t>(seconds)));
  struct tm tmv;
  if (!gmtime_r(&t, &tmv)) return;
  init_csol->Output("%s - %d/%d/%d %d:%d:%d\n", label, tmv.tm_mday, tmv.tm_mon, tmv.tm_year, tmv.tm_hour,
                    tmv.tm_min, tmv.tm_sec);
}

}  // namespace

bool Header_GetResolution(const uint8_t* chunk, uint32_t length) {
  init_csol->Output("Get Header Information\n");
  // The fixed part holds the field at 44 that the length check itself needs.
  if (length < kFixedPart) return false;
  int version = chunk[1];
  if (!CheckLength(chunk, length, version, WAD_I32(chunk + 44) > 1)) return false;
  g_pHeader = chunk;
  g_DebugBuild = chunk[0];

  bool ok = true;
  const char* config = WAD_String(WAD_U32(chunk + 8), ok);
  const char* project = WAD_String(WAD_U32(chunk + 40), ok);
  const char* display = version >= 10 ? WAD_String(WAD_U32(chunk + 100), ok) : nullptr;
  if (!ok) return false;
  SetText(g_pGameConfigName, config ? config : "Default");
  SetText(g_pGameProjectName, project ? project : "");
  Game_Id = WAD_I32(chunk + 20);
  if (WAD_U32(chunk + 68) & 0x1000) g_SteamWorkshop = true;
  if (display) SetText(g_pGameDisplayName, display);
  if (version >= 13) g_SteamAppId = WAD_U32(chunk + 120);
  if (version >= 14) g_DebuggerServerPort = static_cast<int>(WAD_U32(chunk + 124));
  if (version >= 8) ReadWindow(chunk);

  g_subFunctionsOption = version > 14;
  g_FileVersion = 800;
  init_csol->Output("InitKQLFunctions\n");
  g_isVesk = WAD_I32(chunk + 44) > 1;
  // The header names no editor version: a data file of the newer generation was made by an editor
  // whose caption the window takes.
  g_IDE_Version = g_isVesk ? 2 : 0;
  g_bDebugTags = g_isVesk && g_DebugBuild == 0;
  InitKQLFunctions();
  return true;
}

bool Header_Load(const uint8_t* chunk, uint32_t length) {
  if (length < 2) return false;
  int version = chunk[1];
  // Versions of 5 and below are not readable by this runner.
  if (version <= 5) {
    dbg_csol->Output("Data file version %d is too old for this runner\n", version);
    return false;
  }
  if (!CheckLength(chunk, length, version, g_isVesk)) return false;
  g_pHeader = chunk;
  g_wadVersion = version;
  Game_Id = WAD_I32(chunk + 20);
  std::memcpy(Game_GUID, chunk + 24, 16);
  g_RoomMaxId = WAD_I32(chunk + 12);
  g_RoomMaxTileId = WAD_I32(chunk + 16);
  // Ids handed out at run time follow the rooms' own: an instance made by the game never takes
  // the id of one a room places.
  Room_Set_maxid(g_RoomMaxId);
  Room_Set_maxtileid(g_RoomMaxTileId);
  if (version > 7) ReadWindow(chunk);

  uint32_t crc = WAD_U32(chunk + 72);
  const uint8_t* md5 = chunk + 76;
  int64_t written;
  std::memcpy(&written, chunk + 92, 8);
  init_csol->Output("crc=%08lx md5=%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x\n",
                    static_cast<unsigned long>(crc), md5[0], md5[1], md5[2], md5[3], md5[4], md5[5], md5[6],
                    md5[7], md5[8], md5[9], md5[10], md5[11], md5[12], md5[13], md5[14], md5[15]);
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  LogTime("written", written);
  LogTime("now    ", now);
  // The timestamp is whatever the file holds: subtract without signed overflow (only the low
  // 32 bits are shown).
  LogTime("diff   ", static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(written)));
  std::memcpy(g_GameFileMD5, md5, 16);
  g_GameFileCRC = crc;
  g_GameFileTime = written;

  // The room order stays in place; the rooms unit reads it when rooms exist.
  g_RoomOrderCount = static_cast<int>(WAD_U32(chunk + 128));
  g_pRoomOrder = reinterpret_cast<const int32_t*>(chunk + kFixedPart);

  if (version >= 14 && g_isVesk) {
    g_pKQS2Header = chunk + 172 + 4 * g_RoomOrderCount;
    std::memcpy(&g_WadGameSpeed, g_pKQS2Header, 4);
    g_GameTimer.SetFrameRate(g_WadGameSpeed);
  }
  return true;
}

void Header_Free() {
  SetText(g_pGameConfigName, nullptr);
  SetText(g_pGameProjectName, nullptr);
  SetText(g_pGameDisplayName, nullptr);
  g_pHeader = nullptr;
  g_pKQS2Header = nullptr;
  g_pRoomOrder = nullptr;
  g_RoomOrderCount = 0;
}
