// The path stack and its snapshots; see SeqStack.h.
#include "sequence/SeqStack.h"

#include <cstring>

#include "core/MemoryManager.h"

// This is the single path stack that every walk shares; SeqStackScope pushes onto it and pops from
// it.
CSeqStack g_SeqStack;

namespace {

// An empty stack gives null, so an empty snapshot owns no storage.
QZObjectBase** CopyEntries(QZObjectBase* const* items, int32_t count) {
  if (count <= 0) return nullptr;
  auto* copy = static_cast<QZObjectBase**>(
      MemoryManager::Alloc(sizeof(QZObjectBase*) * static_cast<size_t>(count), __FILE__, __LINE__, false));
  std::memcpy(copy, items, sizeof(QZObjectBase*) * static_cast<size_t>(count));
  return copy;
}

// The hash mixes the count and each pointer in order, so the same objects in another order hash
// differently. Equal stacks always hash equal, but an equal hash still needs Equals or EqualsStack
// to confirm.
uint64_t HashEntries(QZObjectBase* const* items, int32_t count) {
  uint64_t h = 0xCBF29CE484222325ull ^ static_cast<uint64_t>(count);
  for (int32_t i = 0; i < count; ++i) h = (h ^ reinterpret_cast<uintptr_t>(items[i])) * 0x100000001B3ull;
  return h;
}

}  // namespace

CSeqStackSnapshot::~CSeqStackSnapshot() { MemoryManager::Free(m_pEntries); }

// A self-move must return early: freeing first would otherwise drop the very entries being taken.
// other is left empty, with hash 0.
void CSeqStackSnapshot::MoveFrom(CSeqStackSnapshot& other) {
  if (&other == this) return;
  MemoryManager::Free(m_pEntries);
  m_count = other.m_count;
  m_pEntries = other.m_pEntries;
  m_hash = other.m_hash;
  other.m_count = 0;
  other.m_pEntries = nullptr;
  other.m_hash = 0;
}

// Only the count and the pointers in order are compared; the stored hash is not consulted here.
bool CSeqStackSnapshot::Equals(const CSeqStackSnapshot& other) const {
  if (m_count != other.m_count) return false;
  for (int32_t i = 0; i < m_count; ++i)
    if (m_pEntries[i] != other.m_pEntries[i]) return false;
  return true;
}

bool CSeqStackSnapshot::Contains(const QZObjectBase* obj) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (m_pEntries[i] == obj) return true;
  return false;
}

bool CSeqStackSnapshot::EqualsStack(const CSeqStack& stack) const {
  if (m_count != stack.m_count) return false;
  for (int32_t i = 0; i < m_count; ++i)
    if (m_pEntries[i] != stack.m_pItems[i]) return false;
  return true;
}

uint64_t CSeqStack::Hash() const { return HashEntries(m_pItems, m_count); }

CSeqStack::~CSeqStack() { MemoryManager::Free(m_pItems); }

// Capacity doubles, 1, 2, 4, and so on; Pop never frees storage.
void CSeqStack::Push(QZObjectBase* obj) {
  if (m_count == m_capacity) {
    m_capacity = m_capacity > 0 ? m_capacity * 2 : 1;
    m_pItems = static_cast<QZObjectBase**>(MemoryManager::ReAlloc(
        m_pItems, sizeof(QZObjectBase*) * static_cast<size_t>(m_capacity), __FILE__, __LINE__, false));
  }
  m_pItems[m_count++] = obj;
}

bool CSeqStack::Contains(const QZObjectBase* obj) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (m_pItems[i] == obj) return true;
  return false;
}

// The hash is computed the same way as Hash(), so FindCurrentPath can match snapshots against the
// live stack without copying it.
void CSeqStack::Snapshot(CSeqStackSnapshot& out) const {
  MemoryManager::Free(out.m_pEntries);
  out.m_count = m_count;
  out.m_pEntries = CopyEntries(m_pItems, m_count);
  out.m_hash = HashEntries(m_pItems, m_count);
}

// These back CSeqSnapshotMap's Grow and Clear.
void* SeqSnapshotMap_Realloc(void* p, size_t bytes) { return MemoryManager::ReAlloc(p, bytes, __FILE__, __LINE__, true); }
void SeqSnapshotMap_Free(void* p) { MemoryManager::Free(p); }
