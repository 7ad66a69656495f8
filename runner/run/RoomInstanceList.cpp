// The instances of a room (see Room.h): the active list, kept in ascending order of the depth each
// instance had when it entered it, and the deactivated list, in order of deactivation; the room
// operations that add instances, move them between the lists and remove them; and what a room
// copy, a room's end and the layers do with a room's instances (RoomInstanceList.h).
//
// An instance is in exactly one of the two lists (INSTANCE_FLAG_IN_DEACTIVE_LIST says which), or in
// none once it has been removed. Deactivation and deletion are flags first; UpdateActive and
// RemoveMarked make the lists follow. Main thread only.
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomRecords.h"
#include "room/RoomRunTime.h"
#include "run/Code.h"
#include "run/CollisionIndex.h"
#include "run/DataFile.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/InstancePhysics.h"
#include "run/Object.h"
#include "run/RoomInstanceList.h"

// ---- The two lists ----------------------------------------------------------------------------

CInstance* SRoomInstanceList::InsertPointWalking(float depth) const {
  CInstance* after = m_pLast;
  while (after != nullptr && after->i_sortedDepth > depth) after = after->i_pPrev;
  return after;
}

void SRoomInstanceList::DropRuns() {
  m_runsValid = false;
  m_runCount = 0;
}

void SRoomInstanceList::InsertByDepth(CInstance* instance) {
  const float depth = instance->i_depth;
  if (depth != depth) DropRuns();
  CInstance* after = nullptr;
  if (m_runsValid) {
    // The first run deeper than the instance; the one before it (if any) holds the instance's
    // place: its last instance is the last one whose depth is at most the instance's.
    int32_t low = 0, high = m_runCount;
    while (low < high) {
      const int32_t mid = (low + high) / 2;
      if (m_pRuns[mid].depth > depth) high = mid;
      else low = mid + 1;
    }
    if (low > 0 && m_pRuns[low - 1].depth == depth) {
      after = m_pRuns[low - 1].last;
      m_pRuns[low - 1].last = instance;
    } else {
      if (low > 0) after = m_pRuns[low - 1].last;
      if (m_runCount == m_runCapacity) {
        const int32_t capacity = m_runCapacity > 0 ? m_runCapacity * 2 : 8;
        m_pRuns = static_cast<DepthRun*>(MemoryManager::ReAlloc(m_pRuns, sizeof(DepthRun) * static_cast<size_t>(capacity),
                                                                __FILE__, __LINE__, false));
        m_runCapacity = capacity;
      }
      std::memmove(m_pRuns + low + 1, m_pRuns + low, sizeof(DepthRun) * static_cast<size_t>(m_runCount - low));
      m_pRuns[low] = DepthRun{depth, instance};
      ++m_runCount;
    }
  } else {
    // From the last instance towards the first: instances added in ascending depth order cost one
    // comparison each.
    after = InsertPointWalking(depth);
  }
  instance->i_pPrev = after;
  instance->i_pNext = after != nullptr ? after->i_pNext : m_pFirst;
  if (instance->i_pNext != nullptr) instance->i_pNext->i_pPrev = instance;
  else m_pLast = instance;
  if (after != nullptr) after->i_pNext = instance;
  else m_pFirst = instance;
  instance->i_sortedDepth = depth;
  ++m_Count;
  ++m_Changes;
}

void SRoomInstanceList::Append(CInstance* instance) {
  // The list's order no longer follows depth.
  DropRuns();
  instance->i_pNext = nullptr;
  instance->i_pPrev = m_pLast;
  if (m_pLast != nullptr) m_pLast->i_pNext = instance;
  else m_pFirst = instance;
  m_pLast = instance;
  ++m_Count;
  ++m_Changes;
}

void SRoomInstanceList::Remove(CInstance* instance) {
  if (instance->i_pPrev == nullptr && m_pFirst != instance) return;  // not in this list
  QZ_INTERNAL_CHECK(m_Count > 0);
  if (m_runsValid && m_runCount > 0) {
    const float depth = instance->i_sortedDepth;
    int32_t low = 0, high = m_runCount;
    while (low < high) {
      const int32_t mid = (low + high) / 2;
      if (m_pRuns[mid].depth < depth) low = mid + 1;
      else high = mid;
    }
    if (low < m_runCount && m_pRuns[low].last == instance) {
      CInstance* prev = instance->i_pPrev;
      if (prev != nullptr && prev->i_sortedDepth == m_pRuns[low].depth) {
        m_pRuns[low].last = prev;
      } else {
        std::memmove(m_pRuns + low, m_pRuns + low + 1, sizeof(DepthRun) * static_cast<size_t>(m_runCount - low - 1));
        --m_runCount;
      }
    }
  }
  if (instance->i_pPrev != nullptr) instance->i_pPrev->i_pNext = instance->i_pNext;
  else m_pFirst = instance->i_pNext;
  if (instance->i_pNext != nullptr) instance->i_pNext->i_pPrev = instance->i_pPrev;
  else m_pLast = instance->i_pPrev;
  instance->i_pNext = instance->i_pPrev = nullptr;
  ++m_Changes;
  if (--m_Count == 0) {
    // Empty: in depth order again.
    m_runsValid = true;
    m_runCount = 0;
  }
}

CInstance* const* SRoomInstanceList::Snapshot(int32_t* count) {
  return m_snapshot.Get(m_Changes, m_Count, count, [this](CInstance** items, int32_t capacity) {
    int32_t n = 0;
    for (CInstance* inst = m_pFirst; inst != nullptr && n < capacity; inst = inst->i_pNext) items[n++] = inst;
    return n;
  });
}

// ---- Adding instances ----------------------------------------------------------------------------

namespace {

// An object whose own flags take no part in collisions gets the "through a parent" flag when an
// ancestor takes part.
void MarkCollisionThroughParent(CInstance* instance) {
  CObjectKQ* object = instance->i_pObject;
  constexpr uint32_t kTakesPart = OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET;
  if (object == nullptr || (object->m_objFlags & kTakesPart) != 0) return;
  for (CObjectKQ* parent = object->m_pParent; parent != nullptr && parent != object; parent = parent->m_pParent) {
    if ((parent->m_objFlags & kTakesPart) != 0) {
      object->m_objFlags |= OBJECT_FLAG_COLLISION_TARGET;
      Collision_TargetsChanged();
      return;
    }
  }
}

// The common tail of the AddInstance forms: rooted, in the active list by depth, in the id map, on
// a layer (the given one, or the one the layer manager picks), in the collision index.
void LinkInstance(CRoom* room, CInstance* instance, CLayer* layer) {
  if (g_fGarbageCollection) AddGlobalObject(instance);
  room->m_Active.InsertByDepth(instance);
  CInstance::ms_ID2Instance.Add(instance->i_id, instance);
  if (layer != nullptr) CLayerManager::AddInstanceToLayer(room, layer, instance);
  else CLayerManager::AddInstance(room, instance);
  MarkCollisionThroughParent(instance);
  CollisionInsert(instance);
}

// The list an instance is held in: the deactivated list only once UpdateActive moved it there
// (flag 0x80000); an instance deactivated since then still sits in the active list.
SRoomInstanceList& HoldingList(CRoom* room, CInstance* instance) {
  return (instance->i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST) != 0 ? room->m_Deactive : room->m_Active;
}

// Takes the instance off its layer, out of the id map and out of its list. With the collector on
// it is detached from its object and the collision index (and unrooted with removeRoot) and left
// to the collector; otherwise destroy decides whether it is deleted.
void UnlinkInstance(CRoom* room, CInstance* instance, bool removeRoot, bool destroy) {
  CLayerManager::RemoveInstance(room, instance);
  CInstance::ms_ID2Instance.Remove(instance->i_id, instance);
  // Out of the room's list first: the detach below also asks the running room to drop the
  // instance, which must then find nothing to do.
  HoldingList(room, instance).Remove(instance);
  if (g_fGarbageCollection) {
    instance->DisconnectFromLists();
    if (removeRoot) RemoveGlobalObject(instance);
  } else if (destroy) {
    delete instance;
  } else {
    instance->DisconnectFromLists();
  }
}

}  // namespace

CInstance* CRoom::AddInstance(float x, float y, int object) {
  int id = ++room_maxid;
  CInstance* instance = CInstance::Alloc(x, y, id, object, true);
  CreatePhysicsBody(instance, this);
  LinkInstance(this, instance, nullptr);
  return instance;
}

CInstance* CRoom::AddInstance(float x, float y, int object, int depth) {
  int id = ++room_maxid;
  CInstance* instance = CInstance::Alloc(x, y, id, object, true);
  instance->i_depth = static_cast<float>(depth);
  CreatePhysicsBody(instance, this);
  LinkInstance(this, instance, nullptr);
  return instance;
}

CInstance* CRoom::AddInstance(float x, float y, CLayer* layer, int object) {
  if (layer == nullptr) return nullptr;
  int id = ++room_maxid;
  CInstance* instance = CInstance::Alloc(x, y, id, object, true);
  instance->i_depth = static_cast<float>(layer->m_depth);
  CreatePhysicsBody(instance, this);
  LinkInstance(this, instance, layer);
  return instance;
}

void CRoom::AddInstance(CInstance* instance) { LinkInstance(this, instance, nullptr); }

// ---- Removing instances -----------------------------------------------------------------------

void CRoom::DeleteInstance(CInstance* instance, bool removeRoot) {
  QZ_INTERNAL_CHECK(instance != NULL);
  UnlinkInstance(this, instance, removeRoot, true);
}

void CRoom::RemovePersistentInstance(CInstance* instance) {
  QZ_INTERNAL_CHECK(instance != NULL);
  // Never destroyed and still rooted: the instance is carried into the next room, which adds it
  // back to its object's lists.
  CObjectKQ* object = instance->i_pObject;
  UnlinkInstance(this, instance, false, false);
  instance->i_pObject = object;
}

void CRoom::RemoveDeadInstance(CInstance* instance) {
  // Every path that releases an instance passes here: its layer element must not outlive it.
  if ((instance->i_flags & INSTANCE_FLAG_ON_LAYER) != 0) CLayerManager::RemoveInstance(this, instance);
  SRoomInstanceList& list = HoldingList(this, instance);
  // Only an instance of this room's list is unlinked: walk back to the list's first instance
  // (instances removed by the room are unlinked already, so this costs nothing for them).
  CInstance* first = instance;
  while (first->i_pPrev != nullptr) first = first->i_pPrev;
  if (first != list.m_pFirst) return;
  if (g_fGarbageCollection) RemoveGlobalObject(instance);
  list.Remove(instance);
}

void CRoom::RemoveMarked() {
  const int marked = CInstance::ms_markedCount;
  // Many deletions at once: one rebuild of the collision tree replaces a removal per instance.
  const bool dropTree = marked > 250;
  if (dropTree) CollisionDestroyTree();
  if (marked > 0) {
    for (SRoomInstanceList* list : {&m_Active, &m_Deactive}) {
      if (list == &m_Deactive && CInstance::ms_markedCount < 1) break;
      for (CInstance* inst = list->m_pFirst; inst != nullptr;) {
        CInstance* next = inst->i_pNext;
        if (inst->IsMarked()) {
          g_InstanceChangeDepth.Remove(inst);
          DeleteInstance(inst, true);
          --CInstance::ms_markedCount;
        }
        inst = next;
      }
    }
  }
  if (dropTree) RebuildTree(false);
  CInstance::ms_markedCount = 0;
}

namespace {

// Removes every instance of one list (the change arrays too when asked).
void DestroyAll(CRoom* room, SRoomInstanceList& list, bool pendingArrays) {
  while (list.m_pFirst != nullptr) {
    CInstance* inst = list.m_pFirst;
    if (pendingArrays) {
      g_InstanceChangeDepth.Remove(inst);
      g_InstanceChangeArray.Remove(inst);
      g_InstanceActivateDeactive.Remove(inst);
    }
    CLayerManager::RemoveInstance(room, inst);
    CInstance::ms_ID2Instance.Remove(inst->i_id, inst);
    list.Remove(inst);
    if (g_fGarbageCollection) {
      inst->DisconnectFromLists();
      RemoveGlobalObject(inst);
    } else {
      delete inst;
    }
  }
}

}  // namespace

void CRoom::ClearInstances() { DestroyAll(this, m_Active, true); }

void CRoom::ClearDeactiveInstances() { DestroyAll(this, m_Deactive, false); }

// ---- Moving between the lists ------------------------------------------------------------------

void CRoom::UpdateActive() {
  for (CInstance* inst = m_Deactive.m_pFirst; inst != nullptr;) {
    CInstance* next = inst->i_pNext;
    if (!inst->IsDeactivated()) {
      m_Deactive.Remove(inst);
      // Placed by the depth it has now, not where it was before.
      m_Active.InsertByDepth(inst);
      inst->i_flags &= ~INSTANCE_FLAG_IN_DEACTIVE_LIST;
      if (CObjectKQ* object = inst->ListedObject()) object->AddInstance(inst);
      CLayerManager::UpdateInstanceActivation(this, inst);
    }
    inst = next;
  }
  for (CInstance* inst = m_Active.m_pFirst; inst != nullptr;) {
    CInstance* next = inst->i_pNext;
    if (inst->IsDeactivated()) {
      m_Active.Remove(inst);
      m_Deactive.Append(inst);
      if (CObjectKQ* object = inst->ListedObject()) object->RemoveInstance(inst);
      inst->i_flags |= INSTANCE_FLAG_IN_DEACTIVE_LIST;
      CLayerManager::UpdateInstanceActivation(this, inst);
    }
    inst = next;
  }
}

// ---- Events and listing ---------------------------------------------------------------------------

void CRoom::CleanPersistent() {
  for (CInstance* inst = m_Active.m_pFirst; inst != nullptr;) {
    CInstance* next = inst->i_pNext;
    if ((inst->i_flags & INSTANCE_FLAG_PERSISTENT) != 0) Perform_Event(inst, inst, ev_cleanup, 0);
    inst = next;
  }
}

void CRoom::Debug() {
  dbg_csol->Output("Dump active list\n");
  int lines = 0;
  for (CInstance* inst = m_Active.m_pFirst; inst != nullptr && lines < 1000; inst = inst->i_pNext, ++lines) {
    const char* name = inst->i_pObject != nullptr && inst->i_pObject->m_pName != nullptr ? inst->i_pObject->m_pName : "";
    dbg_csol->Output("0x%p\t%f\t%s\n", static_cast<void*>(inst), static_cast<double>(inst->i_depth), name);
  }
}

// ---- Room copies, room ends and the layers -----------------------------------------------------

namespace {

bool IsCarriedPersistent(int id) {
  for (int i = 0; i < persnumb; ++i)
    if (persinst[i] != nullptr && persinst[i]->i_id == id) return true;
  return false;
}

// Whether the instance is linked into one of the room's lists (a walk: room ends only).
bool RoomHolds(CRoom* room, CInstance* instance) {
  for (SRoomInstanceList* list : {&room->m_Active, &room->m_Deactive})
    for (CInstance* inst = list->m_pFirst; inst != nullptr; inst = inst->i_pNext)
      if (inst == instance) return true;
  return false;
}

}  // namespace

void RoomInstances_Create(CRoom* room, CRoom* source) {
  CRoomRecordList<QZRoomInstance>* records = source->m_pStorageInstances;
  if (records != nullptr) {
    MemoryManager::Free(room->m_pCreatedIDs);
    room->m_pCreatedIDs = nullptr;
    room->m_numCreatedIDs = 0;
    if (records->m_count > 0)
      room->m_pCreatedIDs = static_cast<int32_t*>(MemoryManager::Alloc(
          sizeof(int32_t) * static_cast<size_t>(records->m_count), __FILE__, __LINE__, false));
    for (int64_t i = 0; i < records->m_count; ++i) {
      const QZRoomInstance* record = records->Records()[i];
      if (record == nullptr || record->object < 0 || IsCarriedPersistent(record->id)) continue;
      CInstance* inst = CInstance::Alloc(static_cast<float>(record->x), static_cast<float>(record->y), record->id,
                                         record->object, true);
      inst->i_pCreationCode = Code_GetEntry(record->creationCode);
      inst->i_pPreCreateCode = Code_GetEntry(record->preCreateCode);
      inst->SetImageScaleX(record->scaleX);
      inst->SetImageScaleY(record->scaleY);
      inst->i_imagespeed = record->imageSpeed;
      inst->i_imageindex = static_cast<float>(record->imageIndex);
      inst->i_imageblend = record->colour & 0xFFFFFF;
      inst->i_imagealpha = static_cast<float>(record->colour >> 24) / 255.0f;
      inst->UpdateUntransformedFlag();  // the angle is still 0 here
      inst->SetImageAngle(record->rotation);
      Current_Object = inst->i_objindex;
      CLayerManager::AddInstanceToLayer(
          room, CLayerManager::GetLayerFromID(room, CLayerManager::GetLayerIDForInstance(room, inst->i_id)), inst);
      if (g_fGarbageCollection) AddGlobalObject(inst);
      room->m_Active.InsertByDepth(inst);
      CInstance::ms_ID2Instance.Add(inst->i_id, inst);
      CollisionInsert(inst);
      room->m_pCreatedIDs[room->m_numCreatedIDs++] = inst->i_id;
    }
  }
}

void RoomInstances_Copy(CRoom* room, CRoom* source) {
  for (CInstance* from = source->m_Active.m_pFirst; from != nullptr; from = from->i_pNext) {
    CInstance* inst = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
    inst->Assign(from, true);
    if (g_fGarbageCollection) AddGlobalObject(inst);
    room->m_Active.InsertByDepth(inst);
    CInstance::ms_ID2Instance.Add(inst->i_id, inst);
  }
  for (CInstance* from = source->m_Deactive.m_pFirst; from != nullptr; from = from->i_pNext) {
    CInstance* inst = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
    inst->Assign(from, false);
    if (g_fGarbageCollection) AddGlobalObject(inst);
    room->m_Deactive.Append(inst);
    inst->i_flags |= INSTANCE_FLAG_IN_DEACTIVE_LIST;
    CInstance::ms_ID2Instance.Add(inst->i_id, inst);
  }
}

void RoomInstances_End(CRoom* room, bool cleanUpEvents) {
  if (cleanUpEvents) {
    constexpr uint32_t kSkip = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT;
    for (CInstance* inst = room->m_Active.m_pFirst; inst != nullptr;) {
      CInstance* next = inst->i_pNext;
      if ((inst->i_flags & kSkip) == 0) Perform_Event(inst, inst, ev_cleanup, 0);
      inst = next;
    }
  }
  for (int i = 0; i < persnumb; ++i)
    if (persinst[i] != nullptr && RoomHolds(room, persinst[i])) room->RemovePersistentInstance(persinst[i]);
}

void RoomInstances_PlaceAll(CRoom* room) {
  for (const CInstance::IdMap::Bucket& bucket : CInstance::ms_ID2Instance.m_buckets)
    for (CInstance::IdNode* node = bucket.m_pFirst; node != nullptr; node = node->m_pNext)
      CLayerManager::AddInstance(room, node->m_pInstance);
}

void RoomInstances_DestroyWithEvents(int id) {
  CInstance* instance = CInstance::ms_ID2Instance.Find(id);
  if (instance == nullptr || (instance->i_flags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_BEGUN)) != 0) return;
  instance->i_flags |= INSTANCE_FLAG_DESTROY_BEGUN;
  Perform_Event(instance, instance, ev_destroy, 0);
  Perform_Event(instance, instance, ev_cleanup, 0);
  instance->i_flags |= INSTANCE_FLAG_MARKED;
  ++CInstance::ms_markedCount;
  if (instance->IsDeactivated()) g_DeactiveListDirty = true;
  else g_ActiveListDirty = true;
}

CInstance* RoomInstances_NewScriptInstance() { return CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false); }

// With the collector on, the collector releases the instance.
void RoomInstances_FreeScriptInstance(CInstance* instance) {
  if (!g_fGarbageCollection) delete instance;
}
