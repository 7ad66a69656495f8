// The sequence instance registry; see SequenceManager.h.
#include "sequence/SequenceManager.h"

#include "core/MemoryManager.h"

CSequenceManager g_SequenceManager;

void CSequenceManager::BuildRoomSequences(CRoom*, QZRoomSequences*) {}

CSequenceInstance* CSequenceManager::GetNewInstance() {
  int slot = 0;
  while (slot < m_instanceCapacity && m_pInstances[slot] != nullptr) ++slot;
  if (slot == m_instanceCapacity) {
    int capacity = m_instanceCapacity > 0 ? m_instanceCapacity * 2 : 16;
    m_pInstances = static_cast<CSequenceInstance**>(MemoryManager::ReAlloc(
        m_pInstances, sizeof(CSequenceInstance*) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    for (int i = m_instanceCapacity; i < capacity; ++i) m_pInstances[i] = nullptr;
    m_instanceCapacity = capacity;
  }
  CSequenceInstance* instance = new CSequenceInstance();
  instance->m_id = slot;
  m_pInstances[slot] = instance;
  ++m_numInstances;
  return instance;
}

CSequence* CSequenceManager::GetSequenceFromID(int) { return nullptr; }

CSequenceInstance* CSequenceManager::GetInstanceFromID(int id) {
  return (id >= 0 && id < m_instanceCapacity) ? m_pInstances[id] : nullptr;
}

void CSequenceManager::HandleInstanceEvent(CSequenceInstance*, int, int) {}

void CSequenceManager::FreeInstance(CSequenceInstance* instance) {
  if (instance == nullptr || GetInstanceFromID(instance->m_id) != instance) return;
  m_pInstances[instance->m_id] = nullptr;
  --m_numInstances;
  delete instance;
}

void CSequenceManager::Clean() {
  for (int i = 0; i < m_instanceCapacity; ++i) delete m_pInstances[i];
  MemoryManager::Free(m_pInstances);
  m_pInstances = nullptr;
  m_instanceCapacity = 0;
  m_numInstances = 0;
}
