// Interning of class names and property hooks; see ObjectClassTable.h.
#include "core/ObjectClassTable.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "core/InternalCheck.h"

namespace {

std::mutex s_internLock;

// Class names: the texts by index, and an open-addressed index of them by address, at most half
// full. Entries are published with release stores after their contents, so readers need no lock.
constexpr size_t kMaxClassNames = 65536;
constexpr size_t kClassSlots = kMaxClassNames * 2;
std::atomic<const char*> s_classNames[kMaxClassNames];
std::atomic<const char*> s_classKeys[kClassSlots];
uint16_t s_classValues[kClassSlots];
size_t s_classCount = 1;  // index 0 is null

inline size_t ClassHome(const char* name) {
  const uint64_t a = reinterpret_cast<uintptr_t>(name);
  return static_cast<size_t>((a * 0x9E3779B97F4A7C15ull) >> 47) & (kClassSlots - 1);
}

// Hooks of one kind: index 0 is null; entries are added, never removed.
template <typename F, int N>
struct HookTable {
  std::atomic<F> entries[N] = {};
  int count = 1;

  F At(unsigned index) const { return entries[index].load(std::memory_order_acquire); }
  unsigned IndexOf(F f) {
    if (f == nullptr) return 0;
    for (int i = 1; i < N; ++i)
      if (entries[i].load(std::memory_order_acquire) == f) return static_cast<unsigned>(i);
    std::lock_guard<std::mutex> hold(s_internLock);
    for (int i = 1; i < count; ++i)
      if (entries[i].load(std::memory_order_relaxed) == f) return static_cast<unsigned>(i);
    QZ_INTERNAL_CHECK(count < N);
    entries[count].store(f, std::memory_order_release);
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
  size_t at = ClassHome(name);
  for (;;) {
    const char* key = s_classKeys[at].load(std::memory_order_acquire);
    if (key == name) return s_classValues[at];
    if (key == nullptr) break;
    at = (at + 1) & (kClassSlots - 1);
  }
  std::lock_guard<std::mutex> hold(s_internLock);
  // Another thread may have added it, or taken the empty slot found above, since.
  for (at = ClassHome(name);; at = (at + 1) & (kClassSlots - 1)) {
    const char* key = s_classKeys[at].load(std::memory_order_relaxed);
    if (key == name) return s_classValues[at];
    if (key == nullptr) break;
  }
  QZ_INTERNAL_CHECK(s_classCount < kMaxClassNames);
  const uint16_t index = static_cast<uint16_t>(s_classCount++);
  s_classNames[index].store(name, std::memory_order_release);
  s_classValues[at] = index;
  s_classKeys[at].store(name, std::memory_order_release);
  return index;
}

const char* ObjectClass_Name(uint16_t index) { return s_classNames[index].load(std::memory_order_acquire); }

uint8_t ObjectHooks_WithGetOwn(uint8_t hooks, GetOwnPropertyFunc f) {
  return static_cast<uint8_t>((hooks & ~kGetMask) | (s_getOwn.IndexOf(f) << kGetShift));
}
uint8_t ObjectHooks_WithDelete(uint8_t hooks, DeletePropertyFunc f) {
  return static_cast<uint8_t>((hooks & ~kDeleteMask) | (s_delete.IndexOf(f) << kDeleteShift));
}
uint8_t ObjectHooks_WithDefine(uint8_t hooks, DefineOwnPropertyFunc f) {
  return static_cast<uint8_t>((hooks & ~kDefineMask) | (s_define.IndexOf(f) << kDefineShift));
}
GetOwnPropertyFunc ObjectHooks_GetOwn(uint8_t hooks) { return s_getOwn.At((hooks & kGetMask) >> kGetShift); }
DeletePropertyFunc ObjectHooks_Delete(uint8_t hooks) { return s_delete.At((hooks & kDeleteMask) >> kDeleteShift); }
DefineOwnPropertyFunc ObjectHooks_Define(uint8_t hooks) { return s_define.At((hooks & kDefineMask) >> kDefineShift); }
