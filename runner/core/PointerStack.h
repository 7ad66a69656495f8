// A growable stack of pointers in memory-manager storage.
//
// The collector thread records what it releases (objects, value cells) in stacks instead of
// linking the released memory into lists: a push writes only the stack, never the released
// object, so the object's cache lines stay as the main thread left them. The main thread takes the
// stacks over after the batch and reuses their entries from the top; because the next entries'
// addresses are known ahead, it can fetch several of them at once (Peek), where a linked free
// list has to wait for each element before it learns where the next one is.
//
// No destructor: the global stacks outlive static destruction (the collector thread may still be
// using them), and whatever owns a stack that goes away frees it with Release.
#pragma once

#include <cstdint>

struct PointerStack {
  PointerStack() = default;
  PointerStack(const PointerStack&) = delete;
  PointerStack& operator=(const PointerStack&) = delete;

  void** m_pItems = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;  // doubles from 16

  bool Empty() const { return m_count == 0; }
  void Push(void* p) {
    if (m_count == m_capacity) Grow();
    m_pItems[m_count++] = p;
  }
  // Caller checks Empty first.
  void* Pop() { return m_pItems[--m_count]; }
  // The entry `depth` places below the top (0: the top), or null past the bottom.
  void* Peek(int32_t depth) const { return depth < m_count ? m_pItems[m_count - 1 - depth] : nullptr; }
  // Moves every entry of other onto this stack (other ends empty; its entries end on top). When
  // this one is empty the two simply trade storage. Otherwise the entries go into whichever
  // buffer already has room for both (the two then trade storage), and only when neither has is
  // this one grown: a growth is a fresh block whose pages the copy faults in.
  void TakeAll(PointerStack& other);
  // Makes room for at least count entries in all (the storage never shrinks).
  void Reserve(int32_t count);
  // Frees the storage (the entries are the caller's).
  void Release();

 private:
  void Grow();
};
