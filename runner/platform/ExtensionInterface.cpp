// The runner interface table for native extension libraries; see ExtensionInterface.h. The
// entries without a runner function of their own are small adapters here.
#include "platform/ExtensionInterface.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/FilePath.h"
#include "core/Function.h"
#include "core/Hash.h"
#include "core/InternalCheck.h"
#include "core/ObjectProperties.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/ScriptTable.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "core/ValueConversion.h"
#include "data/AsyncRequest.h"
#include "data/Buffer.h"
#include "data/BufferMutex.h"
#include "data/BufferTable.h"
#include "data/DS_Extension.h"
#include "data/DS_Helpers.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"
#include "data/LoadSave.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "sprite/SpriteAsync.h"

volatile int g_LiveConnection = 0;

namespace {

// Formats in two passes. A copy of the va_list measures the length, because a va_list can be read
// only once and the second pass needs the original. For example, "%d items" with 42 measures 8, so
// 9 bytes are allocated and filled.
void ReleaseConsoleOutput(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  int len = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  // vsnprintf returns a negative length on a formatting error, and that length must not reach the
  // size arithmetic below.
  QZ_INTERNAL_CHECK(len >= 0);
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
  std::vsnprintf(text, static_cast<size_t>(len) + 1, fmt, args);
  va_end(args);
  // The finished text goes out as the argument of "%s", so any percent signs it contains are
  // printed as they stand rather than read as a second format.
  rel_csol->Output("%s", text);
  std::free(text);
}

// These adapters give the table entries exactly the parameter and return types that
// QZRunnerInterface declares.
double RealOf(const RValue* v) { return REAL_RValue(v); }
int32_t KindOf(const RValue* v) { return static_cast<int32_t>(RValue_Kind(v)); }
void Copy(RValue* destination, const RValue* source) { COPY_RValue(destination, source); }

// After freeing, the value is reset to undefined with a zero payload and zero flags, so none of
// the old contents are left in the RValue.
void ReleaseValue(RValue* v) {
  FREE_RValue(v);
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}

// Whatever result held is freed first. The new array is stored in result before it is filled.
// Elements are appended in order as reals with zero flags: count 3 with {1,2,3} gives [1,2,3], and
// count 0 gives an empty array.
void MakeRealArray(RValue* result, int count, const double* values) {
  FREE_RValue(result);
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  result->pRefArray = array;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  for (int i = 0; i < count; ++i) {
    RValue element;
    element.val = values[i];
    element.flags = 0;
    element.kind = VALUE_REAL;
    AddRValueToArray(array, &element);
  }
}

// Mutexes are created with new here, so a library must destroy them through MutexDestroy, which
// pairs that allocation with delete.
Mutex* MutexCreate(const char* name) { return new Mutex(name); }
void MutexDestroy(Mutex* mutex) { delete mutex; }
void MutexLock(Mutex* mutex) { mutex->Lock(); }
void MutexUnlock(Mutex* mutex) { mutex->Unlock(); }

// The buffer lock is held across the lookup and the copy. An unknown handle returns false and
// leaves both outputs untouched. An empty buffer yields length 0, data null and true. Otherwise
// the bytes in use are copied into a fresh QZAlloc block, which the table's QZFree releases.
bool BufferCopyOut(int handle, void** data, int* length) {
  Buffer_AutoMutex lock;
  IBuffer* buffer = GetIBuffer(handle);
  if (buffer == nullptr) return false;
  *length = buffer->m_UsedSize;
  *data = nullptr;
  if (buffer->m_UsedSize > 0) {
    *data = QZAlloc(buffer->m_UsedSize);
    std::memcpy(*data, buffer->m_pData, static_cast<size_t>(buffer->m_UsedSize));
  }
  return true;
}

// Copies the whole source, from its offset 0 for length bytes, into the buffer at offset. The grow
// and wrap flags are passed through unchanged. The result is -1 for an unknown handle, otherwise
// whatever CopyMemoryToBuffer returns.
int BufferCopyIn(int handle, int offset, const void* data, int length, bool grow, bool wrap) {
  Buffer_AutoMutex lock;
  IBuffer* buffer = GetIBuffer(handle);
  if (buffer == nullptr) return -1;
  return IBuffer::CopyMemoryToBuffer(buffer, static_cast<const uint8_t*>(data), length, 0, length, offset, grow, wrap,
                                     false);
}

// The extension's own buffer and its size: a name that does not fit is refused (false), and
// nothing is written past the buffer.
bool BundleName(char* destination, int size, const char* name) {
  // A null destination is refused before any lookup. _GetBundleFileName returning 0 counts as
  // success.
  return destination != nullptr && LoadSave::_GetBundleFileName(destination, size, name) == 0;
}
bool SaveName(char* destination, int size, const char* name) {
  return destination != nullptr && LoadSave::_GetSaveFileName(destination, size, name) == 0;
}

// Base64 into the caller's buffer when it holds four characters per three bytes and the NUL.
bool Base64Into(const void* source, size_t length, void* destination, size_t size) {
  // The terminating NUL is given a whole group of four bytes. For example, 3 source bytes form
  // (3+2)/3 = 1 group, so size 5 fails (5/4-1 = 0 < 1) and size 8 passes. Testing size/4 == 0
  // first keeps the unsigned subtraction from wrapping when size is below 4.
  if (size / 4 == 0 || size / 4 - 1 < (length + 2) / 3) return false;
  base64_encode(static_cast<const char*>(source), static_cast<unsigned>(length), static_cast<char*>(destination));
  return true;
}

// These four adders first check whether the entry is already present, so repeated calls do not add
// duplicates.
void LoadWhitelistAddFolder(const char* path) {
  if (!IsDirectoryInWhitelist(g_pLoadWhitelist, path)) AddToWhiteList(&g_pLoadWhitelist, path, true);
}
void LoadWhitelistAddFile(const char* path) {
  if (!IsFilenameInWhiteList(g_pLoadWhitelist, path)) AddToWhiteList(&g_pLoadWhitelist, path, false);
}
void SaveWhitelistAddFolder(const char* path) {
  if (!IsDirectoryInWhitelist(g_pSaveWhitelist, path)) AddToWhiteList(&g_pSaveWhitelist, path, true);
}
void SaveWhitelistAddFile(const char* path) {
  if (!IsFilenameInWhiteList(g_pSaveWhitelist, path)) AddToWhiteList(&g_pSaveWhitelist, path, false);
}
bool LoadWhitelistHasFolder(const char* path) { return IsDirectoryInWhitelist(g_pLoadWhitelist, path); }
bool SaveWhitelistHasFile(const char* path) { return IsFilenameInWhiteList(g_pSaveWhitelist, path); }
// Unlike the adders above, this one adds without checking for an existing entry.
void LoadWhitelistAdd(const char* name, bool folder) { AddToWhiteList(&g_pLoadWhitelist, name, folder); }

void MapAddBool(int map, const char* key, bool value) {
  // Each map change holds the data-structure lock for its whole duration.
  DS_AutoMutex lock;
  AddBoolToDsMap(map, key, value);
}
void MapAddValue(int map, const char* key, RValue* value) {
  DS_AutoMutex lock;
  // A null key is ignored rather than added.
  if (key != nullptr) F_DsMapAdd_Internal(map, key, value);
}
void MapDestroy(int map) {
  DS_AutoMutex lock;
  DestroyDsMap(map);
}

void NewStruct(RValue* value) {
  // The old value is freed before a generic struct object is constructed in its place.
  FREE_RValue(value);
  JS_GenericObjectConstructor(*value, nullptr, nullptr, 0, nullptr);
}
template <typename T>
void StructSet(RValue* value, const char* name, T member) {
  // Members are added only when the value holds a non-null object. Any other value is left
  // unchanged without reporting anything.
  if (RValue_Kind(value) == VALUE_OBJECT && value->pObj != nullptr) value->pObj->Add(name, member, 0);
}
void StructSetBool(RValue* value, const char* name, bool b) { StructSet(value, name, b); }
void StructSetReal(RValue* value, const char* name, double d) { StructSet(value, name, d); }
// The cast to int selects the int overload of Add.
void StructSetInt32(RValue* value, const char* name, int32_t i) { StructSet(value, name, static_cast<int>(i)); }
// The explicit RValue& template argument passes the value by reference to Add.
void StructSetValue(RValue* value, const char* name, RValue* v) { StructSet<RValue&>(value, name, *v); }
void StructSetText(RValue* value, const char* name, const char* text) { StructSet(value, name, text); }

// BufferOf returns whatever GetIBuffer gives. BufferPosition and BufferBytes do no checks, so
// their buffer must be non-null.
IBuffer* BufferOf(int handle) { return GetIBuffer(handle); }
int BufferPosition(IBuffer* buffer) { return buffer->m_Seek; }
unsigned char* BufferBytes(IBuffer* buffer) { return buffer->m_pData; }

}  // namespace

// Every field is assigned in declaration order, matching the slot numbers in the header. The
// static_casts pick one overload from overloaded runner names, whose addresses would otherwise be
// ambiguous.
void Extension_BuildRunnerInterface(QZRunnerInterface* t) {
  t->QZprintf = QZprintf;
  t->ReleaseConsoleOutput = ReleaseConsoleOutput;
  t->ShowMessage = ShowMessage;
  t->QZError = QZError;
  t->QZAlloc = QZAlloc;
  t->QZRealloc = QZRealloc;
  t->QZFree = QZFree;
  t->QZStrDup = QZStrDup;
  t->QZGetBool = QZGetBool;
  t->QZGetFloat = QZGetFloat;
  t->QZGetReal = QZGetReal;
  t->QZGetInt32 = QZGetInt32;
  t->QZGetUint32 = QZGetUint32;
  t->QZGetInt64 = QZGetInt64;
  t->QZGetPtr = QZGetPtr;
  t->QZGetPtrOrInt = QZGetPtrOrInt;
  t->QZGetString = QZGetString;
  t->BOOL_RValue = BOOL_RValue;
  t->REAL_RValue = RealOf;
  t->PTR_RValue = PTR_RValue;
  t->INT64_RValue = INT64_RValue;
  t->INT32_RValue = INT32_RValue;
  t->HASH_RValue = HASH_RValue;
  t->SET_RValue = SET_RValue;
  t->GET_RValue = GET_RValue;
  t->COPY_RValue = Copy;
  t->KIND_RValue = KindOf;
  t->ReleaseValue = ReleaseValue;
  t->QZCreateString = static_cast<void (*)(RValue*, const char*)>(QZCreateString);
  t->MakeRealArray = MakeRealArray;
  t->Script_Find_Id = Script_Find_Id;
  // Slot 31 is always null.
  t->empty31 = nullptr;
  t->Code_Function_Find = Code_Function_Find;
  t->HTTP_Get = LoadSave::HTTP_Get;
  t->HTTP_Post = LoadSave::HTTP_Post;
  t->HTTP_Request = LoadSave::HTTP_Request;
  t->ASYNCFunc_SpriteAdd = ASYNCFunc_SpriteAdd;
  t->ASYNCFunc_SpriteCleanup = ASYNCFunc_SpriteCleanup;
  t->CreateSpriteAsync = QZCreateSpriteAsync;
  t->Timing_Time = Timing_Time;
  t->Timing_Sleep = Timing_Sleep;
  t->MutexCreate = MutexCreate;
  t->MutexDestroy = MutexDestroy;
  t->MutexLock = MutexLock;
  t->MutexUnlock = MutexUnlock;
  t->CreateAsynEventWithDSMap = CreateAsynEventWithDSMap;
  t->CreateAsynEventWithDSMapAndBuffer = CreateAsynEventWithDSMapAndBuffer;
  t->CreateDsMap = CreateDsMap;
  t->F_DsMapAdd_Internal_Real = static_cast<bool (*)(int, const char*, double)>(F_DsMapAdd_Internal);
  t->F_DsMapAdd_Internal_Text = static_cast<bool (*)(int, const char*, const char*)>(F_DsMapAdd_Internal);
  t->MapAddInt64 = F_DsMapAdd_Internal_Int64;
  t->BufferCopyOut = BufferCopyOut;
  t->BufferCopyIn = BufferCopyIn;
  t->CreateBuffer = CreateBuffer;
  // Slots 54 and 55 carry addresses rather than functions, so a library reads and writes these
  // runner variables directly.
  t->liveConnection = &g_LiveConnection;
  t->httpId = &g_HTTP_ID;
  t->dsListCreate = dsListCreate;
  t->dsMapAddList = dsMapAddList;
  t->dsListAddMap = dsListAddMap;
  t->dsMapClear = dsMapClear;
  t->dsListClear = dsListClear;
  t->BundleFileExists = LoadSave::BundleFileExists;
  t->BundleName = BundleName;
  t->SaveFileExists = LoadSave::SaveFileExists;
  t->SaveName = SaveName;
  t->Base64Into = Base64Into;
  t->dsListAddInt64 = dsListAddInt64;
  t->LoadWhitelistAddFolder = LoadWhitelistAddFolder;
  t->LoadWhitelistAddFile = LoadWhitelistAddFile;
  t->SaveWhitelistAddFolder = SaveWhitelistAddFolder;
  t->SaveWhitelistAddFile = SaveWhitelistAddFile;
  t->KindName = static_cast<const char* (*)(const RValue*)>(KindName);
  t->MapAddBool = MapAddBool;
  t->MapAddValue = MapAddValue;
  t->MapDestroy = MapDestroy;
  t->NewStruct = NewStruct;
  t->StructSetBool = StructSetBool;
  t->StructSetReal = StructSetReal;
  t->StructSetInt32 = StructSetInt32;
  t->StructSetValue = StructSetValue;
  t->StructSetText = StructSetText;
  t->LoadWhitelistHasFolder = LoadWhitelistHasFolder;
  t->SaveWhitelistHasFile = SaveWhitelistHasFile;
  t->LoadWhitelistAdd = LoadWhitelistAdd;
  t->DirectoryExists = DirectoryExists;
  t->GetIBuffer = BufferOf;
  t->BufferPosition = BufferPosition;
  t->BufferBytes = BufferBytes;
  t->GetSavePrePend = GetSavePrePend;
}
