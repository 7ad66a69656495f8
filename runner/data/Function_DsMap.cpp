// The ds_map built-ins, the compiled-code entry QZKQL_ds_map_add and the runner-side map adds;
// see Function_DataStructures.h. Every map built-in holds DsMutex for its whole work.
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/QZRValue.h"
#include "data/DS_Common.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"

namespace {

// Shared by NoSuchMap and F_DsMapDestroy, so both report a bad handle in the same words.
const char kNoSuchStructure[] = "Data structure with index does not exist.";

// Kept out of line and marked cold so the inlined MapArg stays short. It returns null so a caller
// can pass its value straight back as the failed lookup.
[[gnu::cold]] [[gnu::noinline]] CDS_Map* NoSuchMap() {
  QZError("%s", kNoSuchStructure);
  return nullptr;
}

// Inline in every built-in, with the report out of the way: the handle's read is a few
// instructions of a lookup that costs a few dozen.
inline CDS_Map* MapArg(RValue* args) {
  // A handle is nearly always a real holding a whole number: read it here without the general
  // conversion (a real within the int32 range truncates as QZGetInt32 truncates it).
  const RValue* handle = &args[0];
  // Both bounds exclude reals whose truncation would not fit an int, and NaN fails both
  // comparisons, so those cases reach QZGetInt32 instead. For example 3.9 becomes 3 and -0.5
  // becomes 0. A string or any other kind also takes the QZGetInt32 path.
  const int h = handle->kind == VALUE_REAL && handle->val > -2147483649.0 && handle->val < 2147483648.0
                    ? static_cast<int>(handle->val)
                    : QZGetInt32(args, 0);
  // A null from the table means the handle names no live map. The error is then raised once, in
  // NoSuchMap.
  CDS_Map* map = DS_GetMap(h);
  return map != nullptr ? map : NoSuchMap();
}

// A missing entry leaves the result as the caller passed it, so the first/last/next/previous
// built-ins give no key when there is none.
void ResultKey(RValue& result, const MapStore* e) {
  if (e != nullptr) DS_ResultFromStored(result, &e->m_key);
}

// ds_map_add_list / ds_map_add_map: the value must be a plain real naming a live container.
void AddNested(RValue& result, RValue* args, uint32_t mark) {
  DS_AutoMutex lock;
  // The result is set to 0 first so each early return below reports failure as 0.
  Result_Real(result, 0.0);
  CDS_Map* map = MapArg(args);
  if (map == nullptr) return;
  // The kind is rewritten on this local value only; args[2] is left as the script passed it.
  RValue value = args[2];
  bool valid = value.kind == VALUE_REAL;
  if (valid) {
    // The real is truncated to the handle, so 2.7 names container 2.
    int h = static_cast<int>(value.val);
    // The mark picks the table: the list mark checks the list table, and anything else checks the
    // map table.
    valid = mark == DS_MARK_LIST ? DS_GetList(h) != nullptr : DS_GetMap(h) != nullptr;
  }
  if (!valid) {
    QZError(mark == DS_MARK_LIST ? "Invalid list index for value" : "Invalid map index for value");
    return;
  }
  // The stored kind becomes the mark itself in place of the real kind. F_DsMapIsMap and
  // F_DsMapIsList later test these bits on the stored value.
  value.kind = mark;
  // Add's boolean outcome becomes the real 1 or 0.
  Result_Real(result, map->Add(&args[1], &value) ? 1.0 : 0.0);
}

// ds_map_replace_list / ds_map_replace_map.
void ReplaceNested(RValue& result, RValue* args, uint32_t mark) {
  DS_AutoMutex lock;
  Result_Real(result, 0.0);
  // Read with the general conversion for the self test only; MapArg below does its own read of the
  // same argument.
  int self = QZGetInt32(args, 0);
  CDS_Map* map = MapArg(args);
  if (map == nullptr) return;
  int nested = QZGetInt32(args, 2);
  // Only map replacement refuses its own handle; a list handle equal to the map's handle is not
  // compared.
  if (mark == DS_MARK_MAP && nested == self) {
    QZError("Unable to use same map for replace");
    return;
  }
  bool valid = mark == DS_MARK_LIST ? DS_GetList(nested) != nullptr : DS_GetMap(nested) != nullptr;
  if (!valid) {
    QZError(mark == DS_MARK_LIST ? "Invalid list index for value" : "Invalid map index for value");
    return;
  }
  // Starts undefined so COPY_RValue writes into an empty value rather than over whatever the stack
  // held.
  RValue value;
  DS_SetUndefined(&value);
  COPY_RValue(&value, &args[2]);
  // Unlike AddNested, the low 28 bits of the copied kind are kept and the mark is ORed above them.
  value.kind = (value.kind & 0x0FFFFFFFu) | mark;
  Result_Real(result, map->Replace(&args[1], &value) ? 1.0 : 0.0);
  // The mark bits are stripped again so FREE_RValue releases the local copy by its plain kind once
  // Replace has been handed it.
  value.kind &= MASK_KIND_RVALUE;
  FREE_RValue(&value);
}

// ds_map_keys_to_array / ds_map_values_to_array.
void ToArray(RValue& result, int argc, RValue* args, bool keys) {
  DS_AutoMutex lock;
  // The result is emptied first. With no array argument, SET_RValue then builds a fresh array
  // starting at index 0.
  FREE_RValue(&result);
  CDS_Map* map = MapArg(args);
  if (map == nullptr) return;
  int pos = 0;
  if (argc >= 2) {
    // A non-array second argument reports its kind name and leaves the result freed.
    if (RValue_Kind(&args[1]) != VALUE_ARRAY) {
      QZError("expected array got %s\n", KindName(&args[1]));
      return;
    }
    // The given array becomes the result, and entries are appended after its current length. For
    // example, an array of 3 elements and a map of 2 entries put the new ones at indices 3 and 4.
    COPY_RValue(&result, &args[1]);
    pos = result.pRefArray != nullptr ? result.pRefArray->m_length : 0;
  }
  // Entries go out in FindFirst/Next order, one element per entry.
  for (MapStore* e = map->FindFirst(); e != nullptr; e = map->Next(e))
    SET_RValue(&result, keys ? &e->m_key : &e->m_value, nullptr, pos++);
}

// True only with exactly three arguments and a third that converts to a positive integer. A third
// argument of 0 or -1 gives false.
bool LegacyFlag(int argc, RValue* args) { return argc == 3 && QZGetInt32(args, 2) > 0; }

}  // namespace

void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The bucket count is read before the lock is taken. Unless exactly one argument is given, the
  // count is 256.
  int buckets = argc == 1 ? QZGetInt32(args, 0) : 256;
  DS_AutoMutex lock;
  int h = FindFreeDsMapIndex();
  // When no free index is found the result is left as passed.
  if (h < 0) return;
  // A count below 1, such as 0 or -5, falls back to the default constructor.
  themaps[h] = buckets >= 1 ? new CDS_Map(buckets) : new CDS_Map();
  Result_Real(result, h);
}

void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  int h = QZGetInt32(args, 0);
  // Only the range is checked here; the slot itself is not looked up before DS_DestroyMapHandle
  // gets the handle.
  if (h < 0 || h >= mapnumb) {
    QZError("%s", kNoSuchStructure);
    return;
  }
  DS_DestroyMapHandle(h);
}

void F_DsMapClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map != nullptr) map->Clear();
}

void F_DsMapCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* dst = MapArg(args);
  if (dst == nullptr) return;
  CDS_Map* src = MapArg(args + 1);
  // Copying a map onto itself is skipped. A bad source has already been reported by MapArg and
  // leaves the destination unchanged.
  if (src != nullptr && src != dst) dst->Assign(src);
}

void F_DsMapSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map != nullptr) Result_Real(result, map->Size());
}

void F_DsMapEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map != nullptr) Result_Real(result, map->Empty() ? 1.0 : 0.0);
}

void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  Result_Real(result, 0.0);
  CDS_Map* map = MapArg(args);
  if (map != nullptr) Result_Real(result, map->Add(&args[1], &args[2]) ? 1.0 : 0.0);
}

void F_DsMapSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map != nullptr) map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  // The result takes the assigned value before the map lookup, so it holds args[2] even when the
  // handle is bad.
  COPY_RValue(&result, &args[2]);
  CDS_Map* map = MapArg(args);
  if (map != nullptr) map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  // Set is handed the result to fill, whereas F_DsMapSet and F_DsMapSetPre pass null.
  if (map != nullptr) map->Set(&args[1], &args[2], &result);
}

void F_DsMapAddList(RValue& result, CInstance*, CInstance*, int, RValue* args) { AddNested(result, args, DS_MARK_LIST); }

void F_DsMapAddMap(RValue& result, CInstance*, CInstance*, int, RValue* args) { AddNested(result, args, DS_MARK_MAP); }

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  Result_Real(result, 0.0);
  CDS_Map* map = MapArg(args);
  // Same shape as F_DsMapAdd, with Replace's boolean reported as 1 or 0.
  if (map != nullptr) Result_Real(result, map->Replace(&args[1], &args[2]) ? 1.0 : 0.0);
}

void F_DsMapReplaceList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  ReplaceNested(result, args, DS_MARK_LIST);
}

void F_DsMapReplaceMap(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  ReplaceNested(result, args, DS_MARK_MAP);
}

void F_DsMapDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map != nullptr) map->Delete(&args[1]);
}

void F_DsMapExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map != nullptr) Result_Real(result, map->Exists(&args[1]) ? 1.0 : 0.0);
}

void F_DsMapKeysToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  ToArray(result, argc, args, true);
}

void F_DsMapValuesToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  ToArray(result, argc, args, false);
}

void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map == nullptr) return;
  MapStore* e = map->Find(&args[1]);
  // A key that is absent leaves the result as passed.
  if (e != nullptr) DS_ResultFromStored(result, &e->m_value);
}

void F_DsMapIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map == nullptr) return;
  MapStore* e = map->Find(&args[1]);
  // Tests the mark bits written by AddNested or ReplaceNested on the stored value; an absent key
  // leaves the result as passed.
  if (e != nullptr) Result_Bool(result, (e->m_value.kind & DS_MARK_MAP) != 0);
}

void F_DsMapIsList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map == nullptr) return;
  MapStore* e = map->Find(&args[1]);
  if (e != nullptr) Result_Bool(result, (e->m_value.kind & DS_MARK_LIST) != 0);
}

void F_DsMapFindPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map != nullptr) ResultKey(result, map->FindPrevious(&args[1]));
}

void F_DsMapFindNext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map != nullptr) ResultKey(result, map->FindNext(&args[1]));
}

void F_DsMapFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map != nullptr) ResultKey(result, map->FindFirst());
}

void F_DsMapFindLast(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map != nullptr) ResultKey(result, map->FindLast());
}

void F_DsMapWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  if (map == nullptr) return;
  const char* text = nullptr;
  // WriteToString fills text with an allocation, which is released through MemoryManager once the
  // result string has been created from it.
  map->WriteToString(text);
  QZCreateString(&result, text);
  MemoryManager::Free(text);
}

void F_DsMapRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  DS_AutoMutex lock;
  CDS_Map* map = MapArg(args);
  // The optional third argument selects the legacy read form through LegacyFlag.
  if (map != nullptr) map->ReadFromString(QZGetString(args, 1), LegacyFlag(argc, args));
}

// ---- Compiled-code entry and runner-side adds ------------------------------------------------

bool QZKQL_ds_map_add(int map, const QZRValue& key, const QZRValue& value) {
  DS_AutoMutex lock;
  CDS_Map* m = DS_GetMap(map);
  // Looked up directly rather than through MapArg so the error can name the handle.
  if (m == nullptr) {
    QZError("Data structure with index %d, does not exist", map);
    return false;
  }
  // Key and value stay owned by the caller; nothing is freed here.
  return m->Add(&key, &value);
}

namespace {

// Owns both values: they are freed whatever the outcome, including when the map is missing.
bool AddPair(int map, RValue* key, RValue* value) {
  DS_AutoMutex lock;
  CDS_Map* m = DS_GetMap(map);
  // A missing map gives false without any error report, unlike QZKQL_ds_map_add.
  bool added = m != nullptr && m->Add(key, value);
  FREE_RValue(key);
  FREE_RValue(value);
  return added;
}

RValue StringValue(const char* text) {
  RValue v;
  // Set undefined first so QZCreateString starts from an empty value.
  DS_SetUndefined(&v);
  QZCreateString(&v, text);
  return v;
}

RValue RealValue(double d) {
  RValue v;
  DS_SetReal(&v, d);
  return v;
}

}  // namespace

// Each overload below builds temporary key and value values and hands them to AddPair, which frees
// them.
bool F_DsMapAdd_Internal(int map, const char* key, double value) {
  RValue k = StringValue(key);
  RValue v = RealValue(value);
  return AddPair(map, &k, &v);
}

// The unnamed bool only separates this overload from the double one. The int64 value is written
// into the value's fields directly.
bool F_DsMapAdd_Internal(int map, const char* key, long long value, bool) {
  RValue k = StringValue(key);
  RValue v;
  v.v64 = value;
  v.flags = 0;
  v.kind = VALUE_INT64;
  return AddPair(map, &k, &v);
}

// The caller's value is copied, so it stays with the caller while AddPair frees the copy.
bool F_DsMapAdd_Internal(int map, const char* key, RValue* value) {
  RValue k = StringValue(key);
  RValue v;
  DS_SetUndefined(&v);
  COPY_RValue(&v, value);
  return AddPair(map, &k, &v);
}

bool F_DsMapAdd_Internal(int map, const char* key, const char* value) {
  RValue k = StringValue(key);
  RValue v = StringValue(value);
  return AddPair(map, &k, &v);
}

bool F_DsMapAdd_Internal(int map, double key, double value) {
  // A real key, so lookups must use the same number rather than its text.
  RValue k = RealValue(key);
  RValue v = RealValue(value);
  return AddPair(map, &k, &v);
}

bool F_DsMapAdd_Internal(int map, double key, char* value) {
  RValue k = RealValue(key);
  RValue v = StringValue(value);
  return AddPair(map, &k, &v);
}
