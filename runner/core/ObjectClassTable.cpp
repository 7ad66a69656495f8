// Interning of class names and property hooks; see ObjectClassTable.h.
#include "core/ObjectClassTable.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "core/InternalCheck.h"

namespace {

std::mutex s_internLock;

// Class names: the texts by index (filled from index 1 up, so only the pages in use are touched),
// and an open-addressed index of them by address, at most half full. The index doubles when it
// fills; a replaced index is kept (it is small next to its successor), so that a thread still
// probing it reads valid memory, and finding nothing there it retries under the lock. Entries are
// published with release stores after their contents, so readers need no lock.
constexpr size_t kMaxClassNames = 65536;
std::atomic<const char*> s_classNames[kMaxClassNames];
size_t s_classCount = 1;  // index 0 is null

struct ClassIndex {
  size_t mask;
  std::atomic<const char*>* keys;
  uint16_t* values;
  ClassIndex* replaced;  // the index this one replaced, kept for threads still reading it
};
std::atomic<ClassIndex*> s_classIndex{nullptr};

inline size_t ClassHome(const char* name, size_t mask) {
  const uint64_t a = reinterpret_cast<uintptr_t>(name);
  return static_cast<size_t>((a * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// The slot of name in index, or of the empty slot where it would go.
size_t ClassSlot(const ClassIndex* index, const char* name) {
  size_t at = ClassHome(name, index->mask);
  for (;;) {
    const char* key = index->keys[at].load(std::memory_order_acquire);
    if (key == name || key == nullptr) return at;
    at = (at + 1) & index->mask;
  }
}

ClassIndex* NewClassIndex(size_t slots) {
  ClassIndex* index = new ClassIndex{slots - 1, new std::atomic<const char*>[slots], new uint16_t[slots], nullptr};
  for (size_t i = 0; i < slots; ++i) index->keys[i].store(nullptr, std::memory_order_relaxed);
  return index;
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
  if (const ClassIndex* index = s_classIndex.load(std::memory_order_acquire)) {
    const size_t at = ClassSlot(index, name);
    if (index->keys[at].load(std::memory_order_acquire) == name) return index->values[at];
  }
  std::lock_guard<std::mutex> hold(s_internLock);
  ClassIndex* index = s_classIndex.load(std::memory_order_relaxed);
  if (index == nullptr) {
    index = NewClassIndex(1024);
    s_classIndex.store(index, std::memory_order_release);
  }
  // Another thread may have added it since the lookup above.
  size_t at = ClassSlot(index, name);
  if (index->keys[at].load(std::memory_order_relaxed) == name) return index->values[at];
  QZ_INTERNAL_CHECK(s_classCount < kMaxClassNames);
  const uint16_t value = static_cast<uint16_t>(s_classCount++);
  s_classNames[value].store(name, std::memory_order_release);
  if (2 * (s_classCount - 1) > index->mask + 1) {
    ClassIndex* grown = NewClassIndex(2 * (index->mask + 1));
    grown->replaced = index;
    for (size_t i = 0; i <= index->mask; ++i) {
      const char* key = index->keys[i].load(std::memory_order_relaxed);
      if (key == nullptr) continue;
      const size_t to = ClassSlot(grown, key);
      grown->values[to] = index->values[i];
      grown->keys[to].store(key, std::memory_order_relaxed);
    }
    index = grown;
    at = ClassSlot(index, name);
  }
  index->values[at] = value;
  index->keys[at].store(name, std::memory_order_release);
  s_classIndex.store(index, std::memory_order_release);
  return value;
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
