// Runner-side container helpers; see DS_Helpers.h.
#include "data/DS_Helpers.h"

#include <cmath>
#include <cstdarg>

#include "data/AsyncRequest.h"
#include "data/DS_Common.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"

namespace {


}  // namespace

// Entries are added before the lock is taken. When no free slot exists, the filled map is deleted
// again and -1 is returned.
int CreateDsMap(int count, ...) {
  CDS_Map* map = new CDS_Map();
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; i++) {
    // Each entry must be passed exactly as const char*, double, const char*; va_arg would misread
    // an int or float in the real position.
    const char* key = va_arg(ap, const char*);
    double real = va_arg(ap, double);
    const char* text = va_arg(ap, const char*);
    map->Add(key, real, text);
  }
  va_end(ap);
  // The lock covers both finding the slot and storing the map, so no other thread can claim the
  // same slot in between.
  DS_AutoMutex lock;
  int h = FindFreeDsMapIndex();
  if (h < 0) {
    delete map;
    return -1;
  }
  themaps[h] = map;
  return h;
}

CDS_Map* GetDsMap(int handle) {
  // The lock is dropped on return, so the caller uses the returned map without it.
  DS_AutoMutex lock;
  if (handle < 0 || handle >= mapnumb) return nullptr;
  return themaps[handle];
}

int AddToDsMap(int handle, const char* key, double real) {
  if (key == nullptr) return 0;
  CDS_Map* map = GetDsMap(handle);
  if (map == nullptr) return 0;
  map->Add(key, real, nullptr);
  return 1;
}

int AddToDsMap(int handle, const char* key, const char* text) {
  if (key == nullptr) return 0;
  CDS_Map* map = GetDsMap(handle);
  if (map == nullptr) return 0;
  // A null text becomes "", so the entry is stored as a text rather than falling back to the real
  // 0.
  map->Add(key, 0.0, text != nullptr ? text : "");
  return 1;
}

int AddBoolToDsMap(int handle, const char* key, bool b) {
  if (key == nullptr) return 0;
  CDS_Map* map = GetDsMap(handle);
  if (map == nullptr) return 0;
  RValue k;
  DS_SetUndefined(&k);
  QZCreateString(&k, key);
  RValue v;
  // The boolean is built by hand and holds no text, so only k is freed afterwards.
  v.val = b ? 1.0 : 0.0;
  v.flags = 0;
  v.kind = VALUE_BOOL;
  map->Add(&k, &v);
  FREE_RValue(&k);
  return 1;
}

void DestroyDsMap(int handle) {
  // result starts undefined so the FREE_RValue that follows always frees a defined value.
  RValue result;
  RValue arg;
  DS_SetUndefined(&result);
  // The built-ins take the handle as a real; arg is a plain real and needs no freeing.
  DS_SetReal(&arg, handle);
  F_DsMapDestroy(result, nullptr, nullptr, 1, &arg);
  FREE_RValue(&result);
}

void DestroyDsList(int handle) {
  RValue result;
  RValue arg;
  DS_SetUndefined(&result);
  DS_SetReal(&arg, handle);
  F_DsListDestroy(result, nullptr, nullptr, 1, &arg);
  FREE_RValue(&result);
}

int DsQueueCreate() {
  RValue result;
  DS_SetUndefined(&result);
  F_DsQueueCreate(result, nullptr, nullptr, 0, nullptr);
  // Any result that is not a real reads as handle 0; lround rounds to the nearest integer.
  int h = static_cast<int>(std::lround(RValue_Kind(&result) == VALUE_REAL ? result.val : 0.0));
  FREE_RValue(&result);
  return h;
}

void DsQueueEnqueue(int handle, int count, ...) {
  if (handle < 0) return;
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; i++) {
    double real = va_arg(ap, double);
    const char* text = va_arg(ap, const char*);
    RValue args[2];
    DS_SetReal(&args[0], handle);
    if (text != nullptr) {
      DS_SetUndefined(&args[1]);
      QZCreateString(&args[1], text);
    } else {
      DS_SetReal(&args[1], real);
    }
    RValue result;
    DS_SetUndefined(&result);
    F_DsQueueEnqueue(result, nullptr, nullptr, 2, args);
    FREE_RValue(&result);
    // Only args[1] may hold a text; args[0] is a plain real.
    FREE_RValue(&args[1]);
  }
  va_end(ap);
}

void DsQueueEnqueuePtr(int handle, int count, ...) {
  if (handle < 0) return;
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; i++) {
    double real = va_arg(ap, double);
    void* pointer = va_arg(ap, void*);
    RValue args[2];
    DS_SetReal(&args[0], handle);
    if (pointer != nullptr) {
      // A hand-built ptr value that is not freed afterwards, unlike the text case in
      // DsQueueEnqueue.
      args[1].ptr = pointer;
      args[1].flags = 0;
      args[1].kind = VALUE_PTR;
    } else {
      DS_SetReal(&args[1], real);
    }
    RValue result;
    DS_SetUndefined(&result);
    F_DsQueueEnqueue(result, nullptr, nullptr, 2, args);
    FREE_RValue(&result);
  }
  va_end(ap);
}

void DsQueueDequeue(int handle, RValue& out) {
  if (handle < 0) return;
  RValue arg;
  DS_SetReal(&arg, handle);
  // The built-in writes straight into out; a negative handle leaves out untouched.
  F_DsQueueDequeue(out, nullptr, nullptr, 1, &arg);
}

int DsQueueSize(int handle) {
  if (handle < 0) return 0;
  RValue arg;
  RValue result;
  DS_SetReal(&arg, handle);
  DS_SetUndefined(&result);
  F_DsQueueSize(result, nullptr, nullptr, 1, &arg);
  int n = static_cast<int>(std::lround(RValue_Kind(&result) == VALUE_REAL ? result.val : 0.0));
  FREE_RValue(&result);
  return n;
}

void DsQueueClear(int handle) {
  if (handle < 0) return;
  RValue arg;
  RValue result;
  DS_SetReal(&arg, handle);
  DS_SetUndefined(&result);
  F_DsQueueClear(result, nullptr, nullptr, 1, &arg);
  FREE_RValue(&result);
}

void FreeAllDataStructures() {
  // The lock is held for the whole sweep, across every destroy built-in.
  DS_AutoMutex lock;
  for (int h = 0; h < mapnumb; h++)
    if (themaps[h] != nullptr) DestroyDsMap(h);
  for (int h = 0; h < listnumb; h++)
    if (thelists[h] != nullptr) DestroyDsList(h);
  DS_FreeOtherKinds();
  // The asynchronous load handle is reset to -1 once its containers are gone.
  g_HTTP_AsyncLoad = -1;
}
