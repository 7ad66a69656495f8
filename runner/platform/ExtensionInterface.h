// The runner interface handed to a native extension library: a table of 89 entries in a fixed
// order that the library's optional QZExtensionInitialise(const QZRunnerInterface*, size_t)
// receives with the table's size in bytes. The table is built afresh for each call and lives only
// for its duration, so a library copies what it keeps. Slot 31 is empty; slots 54 and 55 hold
// addresses of runner variables; every other slot is a runner function. Libraries include this
// header for the layout; only the runner builds the table. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class CInstance;
class IBuffer;
class Mutex;
class QZObjectBase;
struct HTTP_REQ_CONTEXT;
struct RValue;

struct QZRunnerInterface {
  using Process = int (*)(HTTP_REQ_CONTEXT*, void*, int*);
  using Cleanup = void (*)(HTTP_REQ_CONTEXT*);

  // 0-7: consoles, errors, memory
  void (*QZprintf)(const char* fmt, ...);
  void (*ReleaseConsoleOutput)(const char* fmt, ...);
  void (*ShowMessage)(const char* text);
  void (*QZError)(const char* fmt, ...);
  void* (*QZAlloc)(int size);
  void* (*QZRealloc)(void* p, int size);
  void (*QZFree)(const void* p);
  char* (*QZStrDup)(const char* text);
  // 8-16: argument readers
  bool (*QZGetBool)(RValue* args, int index);
  float (*QZGetFloat)(RValue* args, int index);
  double (*QZGetReal)(RValue* args, int index);
  int32_t (*QZGetInt32)(RValue* args, int index);
  uint32_t (*QZGetUint32)(RValue* args, int index);
  int64_t (*QZGetInt64)(RValue* args, int index);
  void* (*QZGetPtr)(RValue* args, int index);
  intptr_t (*QZGetPtrOrInt)(RValue* args, int index);
  const char* (*QZGetString)(RValue* args, int index);
  // 17-29: values
  bool (*BOOL_RValue)(const RValue* v);
  double (*REAL_RValue)(const RValue* v);
  intptr_t (*PTR_RValue)(const RValue* v);
  int64_t (*INT64_RValue)(const RValue* v);
  int32_t (*INT32_RValue)(const RValue* v);
  uint32_t (*HASH_RValue)(const RValue* v);
  void (*SET_RValue)(RValue* target, RValue* v, QZObjectBase* object, int index);
  bool (*GET_RValue)(RValue* out, RValue* v, QZObjectBase* object, int index, bool prepare, bool partOfSet);
  void (*COPY_RValue)(RValue* destination, const RValue* source);
  int32_t (*KIND_RValue)(const RValue* v);
  void (*ReleaseValue)(RValue* v);
  void (*QZCreateString)(RValue* v, const char* text);
  void (*MakeRealArray)(RValue* result, int count, const double* values);
  // 30-32: scripts and functions
  int32_t (*Script_Find_Id)(const char* name);
  void* empty31;
  bool (*Code_Function_Find)(const char* name, int* id);
  // 33-38: HTTP and sprite downloads
  void (*HTTP_Get)(const char* url, int ignored, Process process, Cleanup cleanup, void* userData);
  void (*HTTP_Post)(const char* url, const char* body, Process process, Cleanup cleanup, void* userData);
  void (*HTTP_Request)(const char* url, const char* method, const char* headers, const void* body, Process process,
                       Cleanup cleanup, void* userData, int bodyLength);
  int (*ASYNCFunc_SpriteAdd)(HTTP_REQ_CONTEXT* request, void* userData, int* map);
  void (*ASYNCFunc_SpriteCleanup)(HTTP_REQ_CONTEXT* request);
  void* (*CreateSpriteAsync)(int* spriteIndex, int xOrigin, int yOrigin, int frames, int flags);
  // 39-44: time and locks
  int64_t (*Timing_Time)();
  void (*Timing_Sleep)(int64_t microseconds, bool spin);
  Mutex* (*MutexCreate)(const char* name);
  void (*MutexDestroy)(Mutex* mutex);
  void (*MutexLock)(Mutex* mutex);
  void (*MutexUnlock)(Mutex* mutex);
  // 45-53: asynchronous events, maps and buffers
  void (*CreateAsynEventWithDSMap)(int map, int eventKind);
  void (*CreateAsynEventWithDSMapAndBuffer)(int map, int buffer, int eventKind);
  int (*CreateDsMap)(int count, ...);
  bool (*F_DsMapAdd_Internal_Real)(int map, const char* key, double value);
  bool (*F_DsMapAdd_Internal_Text)(int map, const char* key, const char* value);
  bool (*MapAddInt64)(int map, const char* key, int64_t value);
  bool (*BufferCopyOut)(int buffer, void** data, int* length);
  int (*BufferCopyIn)(int buffer, int offset, const void* data, int length, bool grow, bool wrap);
  int (*CreateBuffer)(int size, int kind, int alignment);
  // 54-55: runner variables
  volatile int* liveConnection;
  int* httpId;
  // 56-66: lists, files, Base64
  int (*dsListCreate)();
  void (*dsMapAddList)(int map, const char* key, int list);
  void (*dsListAddMap)(int list, int map);
  void (*dsMapClear)(int map);
  void (*dsListClear)(int list);
  bool (*BundleFileExists)(const char* name);
  bool (*BundleName)(char* destination, int size, const char* name);
  bool (*SaveFileExists)(const char* name);
  bool (*SaveName)(char* destination, int size, const char* name);
  bool (*Base64Into)(const void* source, size_t length, void* destination, size_t size);
  void (*dsListAddInt64)(int list, int64_t value);
  // 67-70: whitelists
  void (*LoadWhitelistAddFolder)(const char* path);
  void (*LoadWhitelistAddFile)(const char* path);
  void (*SaveWhitelistAddFolder)(const char* path);
  void (*SaveWhitelistAddFile)(const char* path);
  // 71-80: kinds, maps, structs
  const char* (*KindName)(const RValue* v);
  void (*MapAddBool)(int map, const char* key, bool value);
  void (*MapAddValue)(int map, const char* key, RValue* value);
  void (*MapDestroy)(int map);
  void (*NewStruct)(RValue* value);
  void (*StructSetBool)(RValue* value, const char* name, bool b);
  void (*StructSetReal)(RValue* value, const char* name, double d);
  void (*StructSetInt32)(RValue* value, const char* name, int32_t i);
  void (*StructSetValue)(RValue* value, const char* name, RValue* v);
  void (*StructSetText)(RValue* value, const char* name, const char* text);
  // 81-88: whitelists, folders, buffers, save folder
  bool (*LoadWhitelistHasFolder)(const char* path);
  bool (*SaveWhitelistHasFile)(const char* path);
  void (*LoadWhitelistAdd)(const char* name, bool folder);
  bool (*DirectoryExists)(const char* path);
  IBuffer* (*GetIBuffer)(int buffer);
  int (*BufferPosition)(IBuffer* buffer);
  unsigned char* (*BufferBytes)(IBuffer* buffer);
  const char* (*GetSavePrePend)();
};
static_assert(sizeof(QZRunnerInterface) == 89 * sizeof(void*), "the runner interface has 89 slots");

// The live-connection word of slot 54; the runner keeps it at 0.
extern volatile int g_LiveConnection;

// Fills the table for one initialisation call.
void Extension_BuildRunnerInterface(QZRunnerInterface* table);
