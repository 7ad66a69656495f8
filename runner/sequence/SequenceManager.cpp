// The sequence registry; see SequenceManager.h.
#include "sequence/SequenceManager.h"

#include <cstring>

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "data/DataFileBase.h"
#include "room/SequenceElements.h"
#include "sequence/AnimCurve.h"

// The one registry of sequences and instances; FINALIZE_Sequence_Main empties it at shut-down, and
// the destructor then frees only the two tables.
CSequenceManager g_SequenceManager;

namespace {

// Stores obj in the first empty slot of a table that doubles when full; its slot, or -1.
template <typename T>
int TakeSlot(T**& table, int32_t& length, int32_t& live, T* obj) {
  // The table grows only when every slot is taken, doubling from 0 to 1, then 2, 4, 8; the new
  // half is nulled so the scan below lands on the first new slot.
  if (live == length) {
    const int32_t grown = length > 0 ? length * 2 : 1;
    table = static_cast<T**>(MemoryManager::ReAlloc(table, sizeof(T*) * static_cast<size_t>(grown), __FILE__, __LINE__, false));
    for (int32_t i = length; i < grown; ++i) table[i] = nullptr;
    length = grown;
  }
  // The lowest empty slot wins, so the id of a freed object is handed out again to the next one.
  for (int32_t i = 0; i < length; ++i) {
    if (table[i] != nullptr) continue;
    table[i] = obj;
    ++live;
    // While it holds a slot the object stays a collector root.
    AddGlobalObject(obj);
    return i;
  }
  return -1;
}

// Empties obj's slot and lets the collector have it; false when no slot holds it.
template <typename T>
bool ReleaseSlot(T** table, int32_t length, int32_t& live, T* obj, int32_t id) {
  // The id must still point at this very object, so a stale id or a second free leaves the table
  // and the live count unchanged.
  if (obj == nullptr || id < 0 || id >= length || table[id] != obj) return false;
  table[id] = nullptr;
  --live;
  RemoveGlobalObject(obj);
  return true;
}

// Unroots every object left in the table and frees the table, so the next TakeSlot starts again
// from a one-slot table.
template <typename T>
void ReleaseAll(T**& table, int32_t& length, int32_t& live) {
  for (int32_t i = 0; i < length; ++i) {
    if (table[i] == nullptr) continue;
    T* obj = table[i];
    table[i] = nullptr;
    RemoveGlobalObject(obj);
  }
  MemoryManager::Free(table);
  table = nullptr;
  length = live = 0;
}

}  // namespace

CSequenceManager::~CSequenceManager() {
  MemoryManager::Free(m_pSequences);
  MemoryManager::Free(m_pInstances);
}

CSequence* CSequenceManager::GetNewSequence() {
  CSequence* sequence = new CSequence();
  // The slot index becomes the id; when no slot is found the new sequence is deleted and null
  // returned.
  const int slot = TakeSlot(m_pSequences, m_sequenceTableLength, m_numSequences, sequence);
  if (slot < 0) {
    delete sequence;
    return nullptr;
  }
  sequence->m_id = slot;
  return sequence;
}

void CSequenceManager::FreeSequence(CSequence* sequence) {
  if (sequence == nullptr) return;
  ReleaseSlot(m_pSequences, m_sequenceTableLength, m_numSequences, sequence, sequence->m_id);
}

// Compares pointers across the whole table rather than trusting m_id, so a freed sequence tests
// false.
bool CSequenceManager::IsLiveSequence(const CSequence* sequence) const {
  if (sequence == nullptr) return false;
  for (int32_t i = 0; i < m_sequenceTableLength; ++i)
    if (m_pSequences[i] == sequence) return true;
  return false;
}

// Slots are scanned in order, so with duplicate names the lowest id wins; unnamed sequences never
// match.
CSequence* CSequenceManager::GetSequenceFromName(const char* name) const {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < m_sequenceTableLength; ++i) {
    CSequence* s = m_pSequences[i];
    if (s != nullptr && s->m_pName != nullptr && std::strcmp(s->m_pName, name) == 0) return s;
  }
  return nullptr;
}

CSequenceInstance* CSequenceManager::GetNewInstance() {
  CSequenceInstance* instance = new CSequenceInstance();
  const int slot = TakeSlot(m_pInstances, m_instanceTableLength, m_numInstances, instance);
  if (slot < 0) {
    delete instance;
    return nullptr;
  }
  instance->m_id = slot;
  return instance;
}

void CSequenceManager::FreeInstance(CSequenceInstance* instance) {
  if (instance == nullptr) return;
  // The instance's spawned instances and audio emitters are released before its slot is emptied.
  instance->CleanUpInstances();
  instance->CleanupAudioEmitters();
  ReleaseSlot(m_pInstances, m_instanceTableLength, m_numInstances, instance, instance->m_id);
}

void CSequenceManager::BuildRoomSequences(CRoom* room, QZRoomSequences* list) {
  if (room == nullptr || list == nullptr) return;
  // The list is a 32-bit count followed by that many 32-bit ids, copied out with memcpy because
  // the record may be unaligned.
  const auto* words = reinterpret_cast<const uint8_t*>(list);
  int32_t count;
  std::memcpy(&count, words, 4);
  // The list is read in place from the data file: it must lie inside it.
  if (count <= 0 || !WAD_InFile(words + 4, 4 * static_cast<size_t>(count))) return;
  // A single layer is added, and only after the bounds check, so a rejected list adds no layer.
  void* layer = SequenceElements_AddLayer(room);
  if (layer == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    int32_t id;
    std::memcpy(&id, words + 4 + 4 * static_cast<size_t>(i), 4);
    // Ids below zero, not below the live sequence count, or naming an empty slot are skipped; the
    // rest become elements in list order.
    if (id < 0 || id >= m_numSequences || GetSequenceFromID(id) == nullptr) continue;
    SequenceElements_Add(room, layer, id);
  }
}

void CSequenceManager::Clean() {
  ReleaseAll(m_pSequences, m_sequenceTableLength, m_numSequences);
  ReleaseAll(m_pInstances, m_instanceTableLength, m_numInstances);
}

bool Sequence_Exists(int id) { return g_SequenceManager.GetSequenceFromID(id) != nullptr; }

const char* Sequence_Name(int id) {
  const CSequence* s = g_SequenceManager.GetSequenceFromID(id);
  return s != nullptr ? s->m_pName : nullptr;
}

int Sequence_Find(const char* name) {
  const CSequence* s = g_SequenceManager.GetSequenceFromName(name);
  return s != nullptr ? s->m_id : -1;
}

void FINALIZE_Sequence_Main() {
  g_SequenceManager.Clean();
  g_AnimCurveManager.Clean();
}
