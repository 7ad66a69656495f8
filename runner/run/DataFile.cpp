// The game data file: reading it and walking its chunks; see DataFile.h.
#include "run/DataFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/Audio.h"
#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/GCObjectContainer.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ScriptObject.h"
#include "core/VariableNames.h"
#include "data/IniFile.h"
#include "data/LoadSave.h"
#include "draw/Background.h"
#include "draw/CameraManager.h"
#include "draw/EmbeddedImages.h"
#include "particles/ParticleShapes.h"
#include "draw/TextureChunk.h"
#include "draw/TextureTable.h"
#include "motion/Path.h"
#include "render/ChunkAccess.h"
#include "effects/EffectsManager.h"
#include "render/Shader.h"
#include "render/TextureGroupInfo.h"
#include "room/Room.h"
#include "room/RoomCamera.h"
#include "run/Binding.h"
#include "run/CodeTables.h"
#include "run/CommandLine.h"
#include "run/Header.h"
#include "run/Language.h"
#include "run/Object.h"
#include "run/DebugInfoTexts.h"
#include "run/Options.h"
#include "run/RunGlobals.h"
#include "run/Script.h"
#include "run/PlatformOptions.h"
#include "run/Startup.h"
#include "sequence/AnimCurve.h"
#include "sequence/SequenceLoad.h"
#include "assets/TagManager.h"
#include "assets/TimeLine.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

uint8_t* g_pGameFileBuffer = nullptr;
IniFile* g_pGameINI = nullptr;
char* g_pGameINIPath = nullptr;
SLLVMVars* g_pLLVMVars = nullptr;
int g_nLLVMCodeEntries = 0;
bool g_fQZC = true;
bool g_fCodeInFile = false;
int g_numGlobalScripts = 0;
const int32_t* g_pGlobalScripts = nullptr;
int g_numGameEndScripts = 0;
const int32_t* g_pGameEndScripts = nullptr;
const uint8_t* g_pTexturePageChunk = nullptr;
int (*g_pExtensionChunkLoader)(const uint8_t*, uint32_t, uint8_t*) = nullptr;

uint8_t* g_pDebugFile = nullptr;
int g_DebugFileLength = 0;

namespace {

// Set when the first pass found a broken container or code table; the second pass then fails.
bool g_firstPassFailed = false;

// The debug-info file's tables.
uint32_t g_nDebugIndices = 0;
const uint8_t* g_pDebugIndices = nullptr;
uint32_t g_nDebugRecords = 0;
const uint8_t* g_pDebugRecordOffsets = nullptr;
uint32_t g_nDebugInstNames = 0;
const uint8_t* g_pDebugInstNames = nullptr;
uint32_t g_nDebugScripts = 0;
const uint8_t* g_pDebugScripts = nullptr;

char* CopyText(const char* text, size_t extra = 0) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(n + extra, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

bool FileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Reads a whole file into a memory-manager block (at least 1 byte long); false when it cannot.
bool ReadWholeFile(const char* path, uint8_t*& bytes, int& length) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= 0x7FFFFFFF && std::fseek(f, 0, SEEK_SET) == 0;
  uint8_t* buffer = nullptr;
  if (ok) {
    memLogPushContext("WAD file");
    // One byte more, a 0 after the file's bytes (see LoadGameData).
    buffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size) + 1, __FILE__, __LINE__, false));
    memLogPopContext();
    ok = buffer && std::fread(buffer, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    if (buffer) buffer[size] = 0;
  }
  std::fclose(f);
  if (!ok) {
    MemoryManager::Free(buffer);
    return false;
  }
  bytes = buffer;
  length = static_cast<int>(size);
  return true;
}

// Walks a chunk container, calling visit(id, data, length) for every chunk in order. False when
// the container's length word is not the file's length - 8, the file is shorter than 9 bytes, or
// a chunk is misaligned or runs past the end (the walk stops there).
// *stoppedAt receives the offset where the walk stopped (0 when the container itself is bad).
template <typename Visit>
bool WalkChunks(uint8_t* p, int len, Visit visit, uint32_t* stoppedAt = nullptr) {
  if (stoppedAt) *stoppedAt = 0;
  if (!p || len < 9 || WAD_U32(p + 4) != static_cast<uint32_t>(len - 8)) return false;
  for (uint32_t offset = 8; offset < static_cast<uint32_t>(len);) {
    if (stoppedAt) *stoppedAt = offset;
    uint32_t left = static_cast<uint32_t>(len) - offset;
    if ((offset & 3) != 0 || left < 8) return false;
    uint32_t length = WAD_U32(p + offset + 4);
    if (length > left - 8) return false;
    visit(p + offset, p + offset + 8, length);
    offset += 8 + length;
  }
  return true;
}

// Why the data file could not be run, for the one line a failed start ends with.
char g_loadFailure[256] = "";

void SetLoadFailure(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void SetLoadFailure(const char* fmt, ...) {
  if (g_loadFailure[0] != '\0') return;  // the first reason found is the one reported
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(g_loadFailure, sizeof g_loadFailure, fmt, ap);
  va_end(ap);
}

// A chunk id as printable text (bytes outside ASCII letters and digits shown as '?').
void ChunkName(const uint8_t* id, char out[5]) {
  for (int i = 0; i < 4; ++i) out[i] = (id[i] >= 0x20 && id[i] < 0x7F) ? static_cast<char>(id[i]) : '?';
  out[4] = '\0';
}

// Records where a chunk walk that failed stopped.
void SetDamage(const uint8_t* p, int len, uint32_t stoppedAt) {
  if (stoppedAt == 0) {
    SetLoadFailure("damaged: the container's length does not match the file's size");
    return;
  }
  char id[5] = "????";
  if (stoppedAt + 4 <= static_cast<uint32_t>(len)) ChunkName(p + stoppedAt, id);
  SetLoadFailure("damaged at chunk \"%s\" (offset %u): it runs past the end of the file", id, stoppedAt);
}

// Records a chunk whose reader refused it (the first reason found is the one reported).
void SetChunkFailure(const uint8_t* chunk, const uint8_t* file) {
  char id[5];
  ChunkName(chunk, id);
  SetLoadFailure("damaged at chunk \"%s\" (offset %u): its contents could not be read", id,
                 static_cast<unsigned>(chunk - file));
}

// The reason a data file cannot be read at all, or null when it is a readable regular file.
// Only regular files are opened, so a named pipe or a device never blocks the start.
const char* UnreadableReason(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return errno == ENOENT ? "not found" : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a directory, not a data file";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (::access(path, R_OK) != 0) return "cannot be read (permission denied)";
  if (st.st_size == 0) return "is empty";
  return nullptr;
}

// Ends a start that cannot go on: the message the player sees, then the one line naming the file
// and the reason on standard error.
[[noreturn]] void FailToStart(const char* path, const char* reason) {
  char message[1024];
  std::snprintf(message, sizeof message, "Unable to find game!!: %s", path);
  g_ErrorHooks.ShowMessage(message);
  std::fprintf(stderr, "Cannot run %s: %s\n", path, reason);
  std::exit(1);
}

bool IsId(const uint8_t* chunk, const char* id) { return std::memcmp(chunk, id, 4) == 0; }

bool IsSkippedChunk(const uint8_t* id) {
  static const char* const kSkipped[] = {"DAFL", "HELP", "RASP", "PSPS", "STAT"};
  for (const char* p : kSkipped)
    if (IsId(id, p)) return true;
  return false;
}

// A list chunk: u32 count, then count i32 code indices, kept in place.
bool LoadIndexList(const uint8_t* data, uint32_t length, int& count, const int32_t*& items) {
  if (length < 4) return false;
  uint32_t n = WAD_U32(data);
  if (n > (length - 4) / 4) return false;
  count = static_cast<int>(n);
  items = reinterpret_cast<const int32_t*>(data + 4);
  return true;
}

// The room order sits in the header chunk; a header too short to hold one leaves the order empty
// (such a game has no room to start) rather than failing the load.
bool LoadRoomOrder(const uint8_t* data, uint32_t length) {
  Room_LoadOrder(data, length);
  return true;
}

// The second pass's loader of one chunk; false when the chunk is unknown or broken.
bool DispatchChunk(const uint8_t* chunk, uint8_t* data, uint32_t length) {
  uint8_t* base = g_pWADBaseAddress;
  if (IsId(chunk, "GEN8")) return Header_Load(data, length) && LoadRoomOrder(data, length);
  if (IsId(chunk, "GEN7") || IsId(chunk, "GENL")) {
    g_FileVersion = 700;
    return Header_Load(data, length) && LoadRoomOrder(data, length);
  }
  if (IsId(chunk, "GLOB")) return LoadIndexList(data, length, g_numGlobalScripts, g_pGlobalScripts);
  if (IsId(chunk, "KQEN")) return LoadIndexList(data, length, g_numGameEndScripts, g_pGameEndScripts);
  if (IsId(chunk, "FUNC")) return FUNC_Load(data, length, base);
  if (IsId(chunk, "CODE")) return Code_Patch(data, length, base);
  if (IsId(chunk, "STRG") || IsId(chunk, "VARI")) return true;
  if (IsId(chunk, "SCPT")) return Script_Load(data, length, base);
  if (IsId(chunk, "OPTN")) return Option_Load(data, length, base);
  if (IsId(chunk, "OBJT")) return Object_Load(data, length, base);
  if (IsId(chunk, "ROOM")) return Room_Load(data, length, base);
  if (IsId(chunk, "LANG")) {
    // A chunk without languages is valid (nothing to choose from); a broken one fails the load.
    if (CLangMan::Language_Load(data, length, base) == 0) return true;
    if (length < 12) return false;
    int32_t nl = WAD_I32(data + 4);
    int32_t ns = WAD_I32(data + 8);
    return nl <= 0 || ns <= 0;
  }
  if (IsId(chunk, "FONT"))
    return Font_Load(data, length, base, g_wadVersion);
  if (IsId(chunk, "TPAG")) {
    if (!Texture_SetPageEntryChunk(data, length, base)) return false;
    g_pTexturePageChunk = data;
    GR_TexturePage_SetChunk(data, g_pWADBaseAddress, static_cast<size_t>(g_pWADEndAddress - g_pWADBaseAddress));
    return true;
  }
  if (IsId(chunk, "SPRT")) return Sprite_Load(data, length, base);
  if (IsId(chunk, "EXTN")) {
    // The reader skips what it cannot read and never fails the load.
    if (g_pExtensionChunkLoader != nullptr) g_pExtensionChunkLoader(data, length, base);
    return true;
  }
  if (IsId(chunk, "BGND")) return Background_Load(data, length, base);
  if (IsId(chunk, "TGIN")) return TextureGroupInfo_Load(data, length, base);
  if (IsId(chunk, "EMBI")) {
    if (!EmbeddedImages_Load(data, length, base)) return false;
    Part_SetupEmbeddedImages();
    return true;
  }
  if (IsId(chunk, "TXTR")) return Texture_Load(data, length, base);
  const size_t fileSize = static_cast<size_t>(g_pWADEndAddress - base);
  if (IsId(chunk, "PATH")) return Path_Load(data, length, base, fileSize);
  if (IsId(chunk, "SOND")) return Audio_Load(data, length, base, fileSize);
  if (IsId(chunk, "AUDO")) return Audio_WAVs(data, length, base, fileSize, 0);
  if (IsId(chunk, "AGRP")) return !g_UseNewAudio || AudioGroup_Load(data, length, base, fileSize);
  if (IsId(chunk, "SHDR")) return Shader_Load(data, length, base, fileSize);
  if (IsId(chunk, "FEDS")) {
    EffectDefs_Load(data, length, base);
    return true;
  }
  if (IsId(chunk, "TMLN")) return TimeLine_Load(data, length, base);
  if (IsId(chunk, "SEQN")) return Sequence_Load(data, length, base);
  // Read before the walk (LoadAnimCurves).
  if (IsId(chunk, "ACRV")) return true;
  if (IsId(chunk, "TAGS")) return Tags_Load(data, length, base);
  if (IsId(chunk, "NINE")) {
    dbg_csol->Output("Nine-slice resource type not handled yet\n");
    return true;
  }
  if (IsSkippedChunk(chunk)) return true;
  dbg_csol->Output("unknown Chunk %.4s:%d\n", reinterpret_cast<const char*>(chunk), WAD_I32(chunk));
  return false;
}

// The compiled code's globals: the first g_nGlobalVariables records are registered as variables.
void RegisterCompiledGlobals() {
  SLLVMVars* vars = g_pLLVMVars;
  if (!vars) return;
  if (!g_pGlobal && vars->nGlobalVariables > 0) g_nGlobalVariables = vars->nGlobalVariables;
  if (vars->nInstanceVariables > 0) g_nInstanceVariables = vars->nInstanceVariables;
  // The instance table must hold every registered global, whatever the compiled code counted.
  int instances = g_nInstanceVariables > g_nGlobalVariables ? g_nInstanceVariables : g_nGlobalVariables;
  Code_Variable_Init(g_nGlobalVariables, instances, 0);
  if (!vars->ppVars) return;
  for (int i = 0; i < g_nGlobalVariables && vars->ppVars[i]; ++i) {
    QZVarRecord* record = vars->ppVars[i];
    if (!record->pName) continue;
    record->slot = Code_Variable_Find_Set(record->pName, 1, 1);
    g_VarNamesGlobal.AddPointer(CopyText(record->pName));
  }
}

void CreateGlobalObject() {
  if (g_pGlobal) return;
  int slots = g_nGlobalVariables > g_nInstanceVariables ? g_nGlobalVariables : g_nInstanceVariables;
  g_pGlobal = QZObjectBase::Alloc(slots, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  if (g_fGarbageCollection) g_GCGens[GC_NUM_GENERATIONS - 1].AddRoot(g_pGlobal);
}

}  // namespace

void RunnerLoadGame() {
  init_csol->Output("RunnerLoadGame: %s\n", g_pGameName ? g_pGameName : "");
  g_loadFailure[0] = '\0';
  delete g_pLLVMVars;
  g_pLLVMVars = new SLLVMVars{};
  InitLLVM(g_pLLVMVars);
  g_nLLVMCodeEntries = g_pLLVMVars->pCode ? g_pLLVMVars->nCodeEntries : 0;
  g_ppQZStackTrace = static_cast<SQZStackTrace**>(g_pLLVMVars->pCallStackHead);
  g_fQZC = true;

  const bool inMemory = g_pLLVMVars->pWAD != nullptr;
  char* path = nullptr;
  if (inMemory) {
    path = CopyText("/proc/self/exe");
  } else if (g_pGameName && *g_pGameName) {
    // The bundle is the data file's own folder: a name that exists is used as it is.
    if (!FileExists(g_pGameName)) init_csol->Output("not in bundle\n");
    path = CopyText(g_pGameName);
    init_csol->Output("RunnerLoadGame() - %s\n", path);
  } else {
    // Without a data file there is nothing to run (and no file chooser on this platform).
    dbg_csol->Output("No game data file given (-game)\n");
    std::fprintf(stderr, "No game data file given: run with -game <data file> (-help lists the switches)\n");
    std::exit(1);
  }
  MemoryManager::Free(g_pGameName);
  g_pGameName = path;
  const char* slash = std::strrchr(path, '/');
  if (!slash) slash = std::strrchr(path, '\\');
  MemoryManager::Free(g_pWorkingDirectory);
  g_pWorkingDirectory = CopyText(path);
  g_pWorkingDirectory[slash ? slash - path + 1 : 0] = '\0';

  // "options.ini" beside the data file.
  MemoryManager::Free(g_pGameINIPath);
  g_pGameINIPath = CopyText(g_pWorkingDirectory, 12);
  std::strcat(g_pGameINIPath, "options.ini");
  init_csol->Output("QZG Game launching. Game file: %s\n", path);
  init_csol->Output("Checking if INIFile exists at %s\n", g_pGameINIPath);
  if (slash && FileExists(g_pGameINIPath)) {
    init_csol->Output("INIFile %s Exists, loading....\n", g_pGameINIPath);
    delete g_pGameINI;
    g_pGameINI = new IniFile(g_pGameINIPath, true);
    LoadSave::SetUp(g_pGameINI);
    g_ShellStartupHooks.ioSetup(g_pGameINI);
    g_ShellStartupHooks.preGraphicsInit(g_pGameINI);
    Platform_Setup(g_pGameINI);
  }

  // The debug-info file: the data file's name with ".qzdebug" in place of its extension.
  if (const char* dot = std::strrchr(path, '.')) {
    char* debugPath = CopyText(path, 9);
    std::strcpy(debugPath + (dot - path), ".qzdebug");
    uint8_t* bytes = nullptr;
    int length = 0;
    if (FileExists(debugPath) && ReadWholeFile(debugPath, bytes, length)) {
      MemoryManager::Free(g_pDebugFile);
      g_pDebugFile = bytes;
      g_DebugFileLength = length;
      LoadDebugInfo(bytes, length);
    }
    MemoryManager::Free(debugPath);
  }

  init_csol->Output("Reading File %s\n", path);
  uint8_t* bytes = nullptr;
  int length = 0;
  bool ok;
  if (inMemory) {
    bytes = g_pLLVMVars->pWAD;
    length = g_pLLVMVars->nWADFileLength;
    ok = length > 0;
  } else {
    const char* reason = UnreadableReason(path);
    if (reason != nullptr) {
      rel_csol->Output("FAILED to load File %s\n", path);
      FailToStart(path, reason);
    }
    ok = ReadWholeFile(path, bytes, length);
  }
  if (ok) {
    init_csol->Output("Loaded File %s(%d)\n", path, length);
  } else {
    rel_csol->Output("FAILED to load File %s\n", path);
    FailToStart(path, inMemory ? "the executable carries no data file" : std::strerror(errno));
  }
  g_pGameFileBuffer = bytes;
  g_GameFileLength = length;
  if (length >= 4 && (!std::memcmp(bytes, "FORM", 4) || !std::memcmp(bytes, "MROF", 4)))
    init_csol->Output("IFF wad found\n");
  else
    SetLoadFailure("not a game data file (it does not start with \"FORM\")");
}

const char* DataFile_FailureReason() {
  return g_loadFailure[0] != '\0' ? g_loadFailure : "the game data could not be prepared";
}

bool GetResolution(uint8_t* p, int len) {
  g_pWADBaseAddress = p;
  g_pWADEndAddress = p + (len > 0 ? len : 0);
  g_firstPassFailed = false;
  CodeTables_Reset();
  bool ok = true;
  bool walked = WalkChunks(p, len, [&ok, p](const uint8_t* chunk, uint8_t* data, uint32_t length) {
    if (length == 0) return;
    bool read = true;
    if (IsId(chunk, "GEN7") || IsId(chunk, "GEN8") || IsId(chunk, "GENL")) {
      read = Header_GetResolution(data, length);
    } else if (IsId(chunk, "CODE")) {
      read = Code_Load(data, length, g_pWADBaseAddress);
    } else if (IsId(chunk, "STRG")) {
      read = String_Load(data, length, g_pWADBaseAddress);
    } else if (IsId(chunk, "VARI")) {
      init_csol->Output("VARI_Load()\n");
      read = VARI_Load(data, length, g_pWADBaseAddress);
    } else if (IsId(chunk, "TXTR")) {
      // The pages decode while the window opens and the rest of the file loads.
      Texture_DecodePagesAhead(data, length, g_pWADBaseAddress, static_cast<size_t>(g_pWADEndAddress - g_pWADBaseAddress));
    }
    if (!read) SetChunkFailure(chunk, p);
    ok = read && ok;
  });
  g_firstPassFailed = !walked || !ok;
  return !g_firstPassFailed;
}

// The animation curves are read before the walk, whatever the chunk's place: sprites and sequences
// name curves by id, and a curve of the chunk must keep its index as its slot, ahead of the
// curves that sequences register. A damaged container is left to the walk to report.
namespace {

void LoadAnimCurves(uint8_t* p, int len) {
  WalkChunks(p, len, [p](const uint8_t* chunk, uint8_t* data, uint32_t length) {
    if (IsId(chunk, "ACRV") && length != 0) AnimCurve_Load(data, length, p);
  });
}

}  // namespace

bool RunnerLoadWad() {
  init_csol->Output("LoadGameData()\n");
  return LoadGameData(g_pGameFileBuffer, g_GameFileLength);
}

bool LoadGameData(uint8_t* p, int len) {
  init_csol->Output("initialise everything!\n");
  Script_Init();
  Object_Init();
  Option_Init();
  Font_Init();
  Path_Init();
  TimeLine_Init();
  Sequence_Init();
  FINALIZE_TagManager();
  CLangMan::Free();
  g_numGlobalScripts = g_numGameEndScripts = 0;
  g_pGlobalScripts = g_pGameEndScripts = nullptr;
  g_pTexturePageChunk = nullptr;
  ChunkAccess_SetFile(p, p != nullptr && len > 0 ? static_cast<size_t>(len) : 0);
  Texture_SetPageEntryChunk(nullptr, 0, nullptr);
  if (g_isVesk) {
    g_CM.Clean();
    CreateDefaultCamera();
  }

  RegisterCompiledGlobals();
  g_NewObjGCgen = GC_NUM_GENERATIONS - 1;
  CreateGlobalObject();
  if (!g_pGCObjectContainer) CreateGCObjectContainer();
  if (!p) {
    g_NewObjGCgen = 0;
    return false;
  }

  bool result = !g_firstPassFailed;
  LoadAnimCurves(p, len);
  uint32_t stoppedAt = 0;
  bool walked = WalkChunks(p, len, [&result, p](const uint8_t* chunk, uint8_t* data, uint32_t length) {
    char id[5] = {0};
    std::memcpy(id, chunk, 4);
    init_csol->Output("Process Chunk: %s   %d  (%4.2fMB)\n", id, static_cast<int>(length),
                      static_cast<double>(static_cast<float>(length) * (1.0f / 1048576.0f)));
    memLogPushContext(id);
    if (length != 0 && !DispatchChunk(chunk, data, length)) {
      SetChunkFailure(chunk, p);
      result = false;
    }
    memLogPopContext();
  }, &stoppedAt);
  if (!walked) {
    dbg_csol->Output("The game data file is damaged (bad length or a chunk past its end)\n");
    SetDamage(p, len, stoppedAt);
    result = false;
  }
  if (result) {
    Create_Object_Lists();
    BindCompiledCode();
  }
  g_NewObjGCgen = 0;
  return result;
}

void LoadDebugInfo(uint8_t* p, int len) {
  g_nDebugIndices = g_nDebugRecords = g_nDebugInstNames = g_nDebugScripts = 0;
  g_pDebugIndices = g_pDebugRecordOffsets = g_pDebugInstNames = g_pDebugScripts = nullptr;
  WalkChunks(p, len, [](const uint8_t* chunk, const uint8_t* data, uint32_t length) {
    char id[5] = {0};
    std::memcpy(id, chunk, 4);
    init_csol->Output("Process Chunk: %s   %d\n", id, static_cast<int>(length));
    if (length < 4) return;
    uint32_t n = WAD_U32(data);
    if (IsId(chunk, "DBGI")) {
      if (n > (length - 4) / 4) return;
      uint32_t after = 4 + 4 * n;
      if (length - after < 4) return;
      uint32_t m = WAD_U32(data + after);
      if (m > (length - after - 4) / 4) return;
      g_nDebugIndices = n;
      g_pDebugIndices = data + 4;
      g_nDebugRecords = m;
      g_pDebugRecordOffsets = data + after + 4;
    } else if (IsId(chunk, "INST")) {
      if (n > (length - 4) / 4) return;
      g_nDebugInstNames = n;
      g_pDebugInstNames = data + 4;
    } else if (IsId(chunk, "SCPT")) {
      if (n > (length - 4) / 4) return;
      g_nDebugScripts = n;
      g_pDebugScripts = data + 4;
    }
  });
}

const uint8_t* GetDebugInfo(int i) {
  if (i < 0 || static_cast<uint32_t>(i) >= g_nDebugIndices) return nullptr;
  int32_t j = WAD_I32(g_pDebugIndices + 4 * i);
  if (j < 0 || static_cast<uint32_t>(j) >= g_nDebugRecords) return nullptr;
  uint32_t offset = WAD_U32(g_pDebugRecordOffsets + 4 * j);
  // A record must start inside the debug-info file with room for its length word.
  if (offset == 0 || g_DebugFileLength < 4 || offset > static_cast<uint32_t>(g_DebugFileLength) - 4) return nullptr;
  // The record's pairs (its first word counts their 32-bit words) must lie inside the file too.
  uint32_t words = WAD_U32(g_pDebugFile + offset);
  if (words > (static_cast<uint32_t>(g_DebugFileLength) - 4 - offset) / 4) return nullptr;
  return g_pDebugFile + offset;
}

namespace {

// The text an entry of a debug-info table refers to, when it ends inside the file.
const char* DebugText(const uint8_t* table, uint32_t count, uint32_t n) {
  if (table == nullptr || n >= count) return nullptr;
  const uint32_t offset = WAD_U32(table + 4 * n);
  if (offset == 0 || offset >= static_cast<uint32_t>(g_DebugFileLength)) return nullptr;
  const uint8_t* text = g_pDebugFile + offset;
  if (std::memchr(text, 0, static_cast<size_t>(g_DebugFileLength) - offset) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(text);
}

}  // namespace

const char* GetDebugInstanceName(uint32_t n) { return DebugText(g_pDebugInstNames, g_nDebugInstNames, n); }

const char* GetDebugSource(int codeIndex) {
  return codeIndex >= 0 ? DebugText(g_pDebugScripts, g_nDebugScripts, static_cast<uint32_t>(codeIndex)) : nullptr;
}

void FINALIZE_Runner_Form() {
  Path_Quit();
  g_pGameFileBuffer = nullptr;
  g_GameFileLength = 0;
  delete g_pLLVMVars;
  g_pLLVMVars = nullptr;
  g_nLLVMCodeEntries = 0;
  g_ppQZStackTrace = nullptr;
  MemoryManager::Free(g_pDebugFile);
  g_pDebugFile = nullptr;
  g_DebugFileLength = 0;
  g_nDebugIndices = g_nDebugRecords = g_nDebugInstNames = g_nDebugScripts = 0;
  g_pDebugIndices = g_pDebugRecordOffsets = g_pDebugInstNames = g_pDebugScripts = nullptr;
  MemoryManager::Free(g_pGameINIPath);
  g_pGameINIPath = nullptr;
  delete g_pGameINI;
  g_pGameINI = nullptr;
}
