// Interning of class names and property hooks; see ObjectClassTable.h.
#include "core/ObjectClassTable.h"

#include <cstddef>

#include "core/HashMap.h"
#include "core/InternalCheck.h"

namespace {

// Class names: the texts by index (filled from index 1 up), and their indices by address.
constexpr size_t kMaxClassNames = 65536;
const char* s_classNames[kMaxClassNames];
size_t s_classCount = 1;  // index 0 is null

CHashMap<uint64_t, uint16_t, 8>& ClassIndices() {
  // Made on first use: its buckets come from the memory manager, which is ready by then.
  static CHashMap<uint64_t, uint16_t, 8>* indices = new CHashMap<uint64_t, uint16_t, 8>();
  return *indices;
}

// Hooks of one kind: index 0 is null; entries are added, never removed.
template <typename F, int N>
struct HookTable {
  F entries[N] = {};
  int count = 1;

  unsigned IndexOf(F f) {
    if (f == nullptr) return 0;
    for (int i = 1; i < count; ++i)
      if (entries[i] == f) return static_cast<unsigned>(i);
    QZ_INTERNAL_CHECK(count < N);
    entries[count] = f;
    return static_cast<unsigned>(count++);
  }
};

HookTable<GetOwnPropertyFunc, 8> s_getOwn;
HookTable<DeletePropertyFunc, 4> s_delete;
HookTable<DefineOwnPropertyFunc, 4> s_define;

constexpr unsigned kGetShift = 0, kGetMask = 7u << kGetShift;
constexpr unsigned kDeleteShift = 3, kDeleteMask = 3u << kDeleteShift;
constexpr unsigned kDefineShift = 5, kDefineMask = 3u << kDefineShift;

}  // namespace

uint16_t ObjectClass_Intern(const char* name) {
  if (name == nullptr) return 0;
  CHashMap<uint64_t, uint16_t, 8>& indices = ClassIndices();
  const uint64_t key = reinterpret_cast<uintptr_t>(name);
  if (const uint16_t* found = indices.Find(key)) return *found;
  QZ_INTERNAL_CHECK(s_classCount < kMaxClassNames);
  const uint16_t index = static_cast<uint16_t>(s_classCount++);
  s_classNames[index] = name;
  indices.Insert(key, index);
  return index;
}

const char* ObjectClass_Name(uint16_t index) { return s_classNames[index]; }

uint8_t ObjectHooks_WithGetOwn(uint8_t hooks, GetOwnPropertyFunc f) {
  return static_cast<uint8_t>((hooks & ~kGetMask) | (s_getOwn.IndexOf(f) << kGetShift));
}
uint8_t ObjectHooks_WithDelete(uint8_t hooks, DeletePropertyFunc f) {
  return static_cast<uint8_t>((hooks & ~kDeleteMask) | (s_delete.IndexOf(f) << kDeleteShift));
}
uint8_t ObjectHooks_WithDefine(uint8_t hooks, DefineOwnPropertyFunc f) {
  return static_cast<uint8_t>((hooks & ~kDefineMask) | (s_define.IndexOf(f) << kDefineShift));
}
GetOwnPropertyFunc ObjectHooks_GetOwn(uint8_t hooks) { return s_getOwn.entries[(hooks & kGetMask) >> kGetShift]; }
DeletePropertyFunc ObjectHooks_Delete(uint8_t hooks) { return s_delete.entries[(hooks & kDeleteMask) >> kDeleteShift]; }
DefineOwnPropertyFunc ObjectHooks_Define(uint8_t hooks) {
  return s_define.entries[(hooks & kDefineMask) >> kDefineShift];
}
