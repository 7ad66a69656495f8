// The running room's instance lists and instance creation; see Room.h.
#include "room/Room.h"

#include <initializer_list>

#include "core/GarbageCollector.h"
#include "run/CollisionIndex.h"
#include "run/Instance.h"

CRoom* Run_Room = nullptr;
int room_maxid = 100000;

void Room_Set_maxid(int id) { room_maxid = id; }

const char* Room_Name(int /*index*/) { return "<undefined>"; }

// ---- Instance lists -------------------------------------------------------------------------------

void SRoomInstanceList::InsertByDepth(CInstance* instance) {
  CInstance* after = m_pLast;
  while (after != nullptr && after->i_sortedDepth > instance->i_depth) after = after->i_pPrev;
  instance->i_pPrev = after;
  instance->i_pNext = after != nullptr ? after->i_pNext : m_pFirst;
  if (instance->i_pNext != nullptr) instance->i_pNext->i_pPrev = instance;
  else m_pLast = instance;
  if (after != nullptr) after->i_pNext = instance;
  else m_pFirst = instance;
  instance->i_sortedDepth = instance->i_depth;
  ++m_Count;
}

void SRoomInstanceList::Append(CInstance* instance) {
  instance->i_pNext = nullptr;
  instance->i_pPrev = m_pLast;
  if (m_pLast != nullptr) m_pLast->i_pNext = instance;
  else m_pFirst = instance;
  m_pLast = instance;
  ++m_Count;
}

void SRoomInstanceList::Remove(CInstance* instance) {
  if (instance->i_pPrev == nullptr && m_pFirst != instance) return;  // not in this list
  if (instance->i_pPrev != nullptr) instance->i_pPrev->i_pNext = instance->i_pNext;
  else m_pFirst = instance->i_pNext;
  if (instance->i_pNext != nullptr) instance->i_pNext->i_pPrev = instance->i_pPrev;
  else m_pLast = instance->i_pPrev;
  instance->i_pNext = instance->i_pPrev = nullptr;
  --m_Count;
}

// ---- CRoom ------------------------------------------------------------------------------------------

CRoom::~CRoom() { ClearInstances(); }

CInstance* CRoom::AddInstance(float x, float y, int object) {
  int id = ++room_maxid;
  CInstance* instance = CInstance::Alloc(x, y, id, object, true);
  AddInstance(instance);
  return instance;
}

CInstance* CRoom::AddInstance(float x, float y, int object, int depth) {
  int id = ++room_maxid;
  CInstance* instance = CInstance::Alloc(x, y, id, object, true);
  instance->i_depth = static_cast<float>(depth);
  AddInstance(instance);
  return instance;
}

void CRoom::AddInstance(CInstance* instance) {
  if (g_fGarbageCollection) AddGlobalObject(instance);
  m_Active.InsertByDepth(instance);
  CInstance::ms_ID2Instance.Add(instance->i_id, instance);
  CollisionInsert(instance);
}

void CRoom::UpdateActive() {
  for (CInstance* inst = m_Active.m_pFirst; inst != nullptr;) {
    CInstance* next = inst->i_pNext;
    if (inst->IsDeactivated()) {
      m_Active.Remove(inst);
      m_Deactive.Append(inst);
      inst->i_flags |= INSTANCE_FLAG_IN_DEACTIVE_LIST;
    }
    inst = next;
  }
  for (CInstance* inst = m_Deactive.m_pFirst; inst != nullptr;) {
    CInstance* next = inst->i_pNext;
    if (!inst->IsDeactivated() && (inst->i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST) != 0) {
      m_Deactive.Remove(inst);
      inst->i_flags &= ~INSTANCE_FLAG_IN_DEACTIVE_LIST;
      m_Active.InsertByDepth(inst);
    }
    inst = next;
  }
  g_InstanceActivateDeactive.Clear();
}

void CRoom::RemoveDeadInstance(CInstance* instance) {
  if ((instance->i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST) != 0) m_Deactive.Remove(instance);
  else m_Active.Remove(instance);
}

void CRoom::RemoveMarked() {
  for (SRoomInstanceList* list : {&m_Active, &m_Deactive}) {
    for (CInstance* inst = list->m_pFirst; inst != nullptr;) {
      CInstance* next = inst->i_pNext;
      if (inst->IsMarked()) {
        list->Remove(inst);
        if (g_fGarbageCollection) RemoveGlobalObject(inst);
        delete inst;
      }
      inst = next;
    }
  }
  CInstance::ms_markedCount = 0;
}

void CRoom::ClearInstances() {
  for (SRoomInstanceList* list : {&m_Active, &m_Deactive}) {
    while (list->m_pFirst != nullptr) {
      CInstance* inst = list->m_pFirst;
      list->Remove(inst);
      if (g_fGarbageCollection) RemoveGlobalObject(inst);
      delete inst;  // the destructor takes it out of the id map and its object's lists
    }
  }
}
