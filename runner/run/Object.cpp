// The object table, its OBJT reader, parent linking, event inheritance and collision-event
// expansion, the per-event object lists and the collision pairs; see Object.h.
//
// OBJT chunk: i32 N, then N file offsets (0: empty slot) of records. A record holds the name
// offset, sprite, visible, solid, depth, persistent, parent and mask (+0 to +28); from data-file
// version 6 the physics fields (+32 to +64, the point count at +64); from version 9 friction,
// awake and kinematic (+68 to +76); then the shape points (pairs of floats), then i32 T and T
// file offsets of event-type lists, each an i32 E and E file offsets of event records.
#include "run/Object.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/InstanceScope.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "room/Room.h"
#include "room/RoomWorld.h"
#include "run/CollisionIndex.h"
#include "run/CollisionView.h"
#include "run/DataFile.h"
#include "run/Event.h"
#include "run/EventNames.h"
#include "run/Header.h"
#include "run/Instance.h"
#include "assets/TimeLine.h"

// The object table, indexed by object index; slots without an object hold null.
CObjectTable g_ObjectHash;
// The number of object slots read from the OBJT chunk, plus every object Object_Add appends after
// them; the per-object loops run from 0 up to this count, empty slots included.
int g_ObjectNumber = 0;
// The index of the object Object_Load appends after the loaded ones; FINALIZE_Object_Main deletes
// it on its own only when the index is above 0.
int g_DummyObjectIndex = 0;
// Set by Object_Delete and cleared by Object_Init.
bool g_ObjectParentsChanged = false;
// For each event type and subtype, the indexes of the objects that have that event, either their
// own or inherited, in index order; obj_numb_event holds how many entries of each list are in use.
SObjectEventList obj_has_event[EVENT_TYPE_COUNT][EVENT_SUBTYPE_COUNT];
int32_t obj_numb_event[EVENT_TYPE_COUNT][EVENT_SUBTYPE_COUNT];
// Each key holds the larger object index in the high 32 bits and the smaller in the low 32, so
// either order of two objects finds the same pair. The map is filled only when some object is a
// physics object.
CHashMap<uint64_t, int, 3>* g_col_pairs = nullptr;

namespace {

// Parent indexes above this count as no parent, and WithObjIterator treats targets above it as
// instance ids instead of object indexes.
constexpr int kMaxParentIndex = 99999;

// Scratch of ExpandCollisionEvents: the collision events to expand and their other objects.
std::vector<CEvent*> g_EventCache;
// Parallel to g_EventCache: entry i is the other object of collision event i.
std::vector<CObjectKQ*> g_EventObjs;

// Reads the bucket array directly, where a hash of 0 marks an empty bucket. Callers that change
// the walked map collect keys first and change it afterwards, because an insert can regrow the
// buckets being read.
template <typename F>
void ForEachEvent(const CEventMap* map, F f) {
  for (int32_t i = 0; i < map->m_numBuckets; ++i) {
    const CEventMap::Element& e = map->m_pBuckets[i];
    if (e.hash != 0) f(e.k, e.v);
  }
}

// Event keys hold the type in the high 32 bits and the subtype in the low 32; for example, the key
// (4 << 32) | 7 gives type 4 and subtype 7.
int KeyType(uint64_t key) { return static_cast<int>(key >> 32); }
int KeySubtype(uint64_t key) { return static_cast<int>(static_cast<uint32_t>(key)); }

// The ancestor reached through the table by parent index (not m_pParent, which may not be linked
// yet): null at -1 or an index with no object.
CObjectKQ* TableParent(const CObjectKQ* object) { return Object_Data(object->m_parentindex); }

// Steady-clock microseconds, used only for the timing lines printed to the debug console.
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Drops the object from its parent's child map, which is keyed by its ID, and clears both the link
// and the index, so TableParent and m_pParent agree afterwards.
void Unparent(CObjectKQ* object) {
  if (object->m_pParent != nullptr && object->m_pParent->m_pChildren != nullptr)
    object->m_pParent->m_pChildren->Remove(object->m_ID);
  object->m_pParent = nullptr;
  object->m_parentindex = -1;
}

// Breaks every parent cycle: an object whose parent chain leads back to itself loses its parent
// link, with a warning. Walks are bounded, so a chain that runs into a cycle further up is left
// for that cycle's own members to break.
void BreakParentCycles() {
  // Each walk takes at most g_ObjectNumber + 1 steps. For the cycle A→B→A: at A the walk meets A
  // again after one step, so A is unparented; B's chain then ends at A, which has no parent.
  for (int i = 0; i < g_ObjectNumber; ++i) {
    CObjectKQ* object = Object_Data(i);
    if (object == nullptr) continue;
    CObjectKQ* p = TableParent(object);
    for (int steps = 0; p != nullptr && steps <= g_ObjectNumber; ++steps) {
      if (p == object) {
        dbg_csol->Output("Object %s: parent %s would make a cycle; parent link removed\n",
                         Object_Name(i), Object_Name(object->m_parentindex));
        Unparent(object);
        break;
      }
      p = TableParent(p);
    }
  }
}

// Grows by five slots whenever needed exceeds the capacity; CreateList asks for one more slot each
// time, so one growth is always enough. ReAlloc keeps the entries already written.
void GrowObjectList(SObjectEventList& list, int needed) {
  if (needed <= list.m_capacity) return;
  int capacity = list.m_capacity + 5;
  list.m_pObjects = static_cast<int32_t*>(
      MemoryManager::ReAlloc(list.m_pObjects, sizeof(int32_t) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
  list.m_capacity = capacity;
}

// Zeroes every subtype count of the type first, so subtypes above maxSubtype report no objects.
// Lists are refilled from 0 and keep the capacity they already had.
void CreateList(int type, int maxSubtype) {
  for (int s = 0; s < EVENT_SUBTYPE_COUNT; ++s) obj_numb_event[type][s] = 0;
  for (int s = 0; s <= maxSubtype; ++s) {
    SObjectEventList& list = obj_has_event[type][s];
    int32_t& count = obj_numb_event[type][s];
    for (int j = 0; j < g_ObjectNumber; ++j) {
      CObjectKQ* object = Object_Data(j);
      if (object == nullptr || object->GetEventRecursive(type, s) == nullptr) continue;
      GrowObjectList(list, count + 1);
      list.m_pObjects[count++] = j;
    }
  }
}

}  // namespace

// ---- Instance lists ------------------------------------------------------------------------------

namespace {

// Nodes are made and released by the thousand while a step builds and throws away instances:
// released ones wait here for the next (main thread only, as the lists are).
SInstanceListNode* s_freeNodes = nullptr;

// Takes a node from the free list when one is waiting and overwrites it completely; otherwise it
// allocates a new one.
SInstanceListNode* NewNode(SInstanceListNode* prev, CInstance* instance) {
  SInstanceListNode* node = s_freeNodes;
  if (node == nullptr) return new SInstanceListNode{nullptr, prev, instance};
  s_freeNodes = node->m_pNext;
  *node = SInstanceListNode{nullptr, prev, instance};
  return node;
}

// Released nodes are only pushed onto the free list; nothing in this file deletes them.
void ReleaseNode(SInstanceListNode* node) {
  node->m_pNext = s_freeNodes;
  s_freeNodes = node;
}

}  // namespace

// Raising m_Changes tells Snapshot that the list differs from its last copy; Remove and Clear
// raise it as well.
void SInstanceList::Append(CInstance* instance) {
  SInstanceListNode* node = NewNode(m_pLast, instance);
  if (m_pLast != nullptr) m_pLast->m_pNext = node;
  else m_pFirst = node;
  m_pLast = node;
  ++m_Count;
  ++m_Changes;
}

bool SInstanceList::Remove(CInstance* instance) {
  // An instance is held once: searched from both ends at once, so instances made or removed
  // lately (the usual case) are found in a few steps however long the list is.
  SInstanceListNode* node = nullptr;
  // front and back step toward each other. For [a, b, c, d], the first pass checks a and d, and
  // the second checks b and c and then stops because front->m_pNext is back. A one-node list stops
  // after its first pass, and an empty list never enters the loop.
  for (SInstanceListNode *front = m_pFirst, *back = m_pLast; front != nullptr; front = front->m_pNext, back = back->m_pPrev) {
    if (front->m_pInstance == instance) {
      node = front;
      break;
    }
    if (back->m_pInstance == instance) {
      node = back;
      break;
    }
    if (front == back || front->m_pNext == back) break;
  }
  // A miss changes nothing and returns false; RemoveInstance uses the result to note a collision
  // view only on an actual removal.
  if (node == nullptr) return false;
  if (node->m_pPrev != nullptr) node->m_pPrev->m_pNext = node->m_pNext;
  else m_pFirst = node->m_pNext;
  if (node->m_pNext != nullptr) node->m_pNext->m_pPrev = node->m_pPrev;
  else m_pLast = node->m_pPrev;
  ReleaseNode(node);
  --m_Count;
  ++m_Changes;
  return true;
}

// Every node goes back to the free list, and the list becomes empty.
void SInstanceList::Clear() {
  for (SInstanceListNode* node = m_pFirst; node != nullptr;) {
    SInstanceListNode* next = node->m_pNext;
    ReleaseNode(node);
    node = next;
  }
  m_pFirst = m_pLast = nullptr;
  m_Count = 0;
  ++m_Changes;
}

// The callback copies each node with its instance from first to last, stopping at capacity, and
// returns how many it wrote; the change count and size go to Get alongside it.
const SInstanceList::Entry* SInstanceList::Snapshot(int32_t* count) {
  return m_snapshot.Get(m_Changes, m_Count, count, [this](Entry* items, int32_t capacity) {
    int32_t n = 0;
    for (SInstanceListNode* node = m_pFirst; node != nullptr && n < capacity; node = node->m_pNext)
      items[n++] = Entry{node, node->m_pInstance};
    return n;
  });
}

// ---- CObjectKQ -----------------------------------------------------------------------------------

CObjectKQ::CObjectKQ(int index)
    : m_pName(nullptr),
      m_pParent(nullptr),
      m_pChildren(new CObjectChildMap()),
      m_pEventsMap(new CEventMap()),
      m_pPhysicsShapePoints(nullptr),
      m_ID(index) {
  // Puts every field at its default. Clear uses m_pChildren and m_pEventsMap, so the initializer
  // list must allocate them first.
  Clear();
}

// Clear deletes the owned events while the map that holds them still exists.
CObjectKQ::~CObjectKQ() {
  Clear();
  delete m_pChildren;
  delete m_pEventsMap;
}

void CObjectKQ::Clear() {
  QZStrFree(m_pName);
  m_pName = nullptr;
  m_pParent = nullptr;
  m_pChildren->Clear();
  // Collision-event expansion files one owned event under several keys (one per descendant of
  // the other object): delete each owned event once.
  std::vector<CEvent*> owned;
  // Only events owned by this object are deleted here; inherited entries belong to their ancestor,
  // which deletes them.
  ForEachEvent(m_pEventsMap, [&](uint64_t, CEvent* event) {
    if (event != nullptr && event->m_OwnerObjectID == m_ID) owned.push_back(event);
  });
  // Sorting brings repeated pointers next to each other, so unique leaves one copy of each event
  // to delete.
  std::sort(owned.begin(), owned.end());
  owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
  for (CEvent* event : owned) delete event;
  m_pEventsMap->Clear();
  MemoryManager::Free(m_pPhysicsShapePoints);
  m_pPhysicsShapePoints = nullptr;
  m_physicsObject = m_physicsSensor = m_physicsAwake = m_physicsKinematic = false;
  m_physicsShape = m_physicsGroup = 0;
  m_physicsDensity = m_physicsRestitution = m_physicsLinearDamping = m_physicsAngularDamping = m_physicsFriction = 0.0f;
  m_physicsShapePointCount = 0;
  // Clearing the instance lists returns their nodes to the free list.
  m_Instances.Clear();
  m_InstancesRecursive.Clear();
  // Visible is the only flag left set; solid, persistent, expanded and the collision flags are all
  // cleared.
  m_objFlags = OBJECT_FLAG_VISIBLE;
  m_spriteindex = -1;
  m_depth = 0;
  m_parentindex = -1;
  m_maskindex = -1;
}

// A null or empty name stores null, and Object_Name then reports "<undefined>".
void CObjectKQ::SetName(const char* name) {
  QZStrFree(m_pName);
  m_pName = (name != nullptr && *name != '\0') ? QZStrDup(name) : nullptr;
}

// Takes the string itself, without copying; Clear and SetName later free it with QZStrFree.
void CObjectKQ::SetNameRef(char* name) {
  QZStrFree(m_pName);
  m_pName = name;
}

void CObjectKQ::ClearInstanceInfo() {
  m_Instances.Clear();
  m_InstancesRecursive.Clear();
}

// The fixed part is 80 bytes from version 9, 68 bytes for versions 6 to 8, and 32 bytes before
// that. The shape points start at +80, +68 or, with no physics fields, the event-type table starts
// at +32.
bool CObjectKQ::LoadFromChunk(const uint8_t* record, const uint8_t* /*base*/) {
  Clear();
  const int version = g_wadVersion;
  const size_t fixed = version >= 9 ? 80 : (version >= 6 ? 68 : 32);
  if (!WAD_InFile(record, fixed)) return false;
  bool ok = true;
  // The name is a file offset; if it cannot be resolved, the whole load fails.
  const char* name = WAD_String(WAD_U32(record), ok);
  if (!ok) return false;
  SetName(name);
  m_spriteindex = WAD_I32(record + 4);
  // Visible is set or cleared explicitly because Clear leaves it on; solid and persistent only
  // need setting because Clear has cleared them.
  if (WAD_I32(record + 8) != 0) m_objFlags |= OBJECT_FLAG_VISIBLE;
  else m_objFlags &= ~OBJECT_FLAG_VISIBLE;
  if (WAD_I32(record + 12) != 0) m_objFlags |= OBJECT_FLAG_SOLID;
  m_depth = WAD_I32(record + 16);
  if (WAD_I32(record + 20) != 0) m_objFlags |= OBJECT_FLAG_PERSISTENT;
  m_parentindex = WAD_I32(record + 24);
  m_maskindex = WAD_I32(record + 28);
  const uint8_t* p = record + 32;
  if (version >= 6) {
    auto f32 = [](const uint8_t* at) {
      float f;
      std::memcpy(&f, at, 4);
      return f;
    };
    m_physicsObject = WAD_I32(record + 32) != 0;
    m_physicsSensor = WAD_I32(record + 36) != 0;
    m_physicsShape = WAD_I32(record + 40);
    m_physicsDensity = f32(record + 44);
    m_physicsRestitution = f32(record + 48);
    m_physicsGroup = WAD_I32(record + 52);
    m_physicsLinearDamping = f32(record + 56);
    m_physicsAngularDamping = f32(record + 60);
    int32_t points = WAD_I32(record + 64);
    if (version >= 9) {
      m_physicsFriction = f32(record + 68);
      m_physicsAwake = WAD_I32(record + 72) != 0;
      m_physicsKinematic = WAD_I32(record + 76) != 0;
      p = record + 80;
    } else {
      // Versions 6 to 8 carry no friction, awake or kinematic fields, so these fixed values stand
      // in for them.
      m_physicsFriction = 0.2f;
      m_physicsAwake = true;
      m_physicsKinematic = false;
      p = record + 68;
    }
    // Each point is two floats, 8 bytes. A negative count, or points that run past the end of the
    // file, fail the load; for example, 4 points need 32 bytes after p.
    if (points < 0 || !WAD_InFile(p, static_cast<size_t>(points) * 8)) return false;
    if (points > 0) {
      m_pPhysicsShapePoints = static_cast<float*>(
          MemoryManager::Alloc(static_cast<size_t>(points) * 8, __FILE__, __LINE__, false));
      std::memcpy(m_pPhysicsShapePoints, p, static_cast<size_t>(points) * 8);
    }
    m_physicsShapePointCount = points;
    p += static_cast<size_t>(points) * 8;
  }
  // The event-type table follows the shape points, or the fixed fields when the version has no
  // physics fields.
  if (!WAD_InFile(p, 4)) return false;
  int32_t types = WAD_I32(p);
  if (types < 0 || !WAD_InFile(p + 4, static_cast<size_t>(types) * 4)) return false;
  for (int32_t type = 0; type < types; ++type) {
    uint32_t listOffset = WAD_U32(p + 4 + 4 * static_cast<size_t>(type));
    // An offset of 0 means the object has no events of this type.
    if (listOffset == 0) continue;
    const uint8_t* list = WAD_Ref(listOffset, 4, ok);
    if (!ok) return false;
    int32_t count = WAD_I32(list);
    // An empty or negative count skips the list instead of failing the load.
    if (count <= 0) continue;
    if (!WAD_InFile(list + 4, static_cast<size_t>(count) * 4)) return false;
    for (int32_t k = 0; k < count; ++k) {
      // Each event record must have 8 bytes available; a null record with ok still true is
      // skipped.
      const uint8_t* eventRecord = WAD_Ref(WAD_U32(list + 4 + 4 * static_cast<size_t>(k)), 8, ok);
      if (!ok) return false;
      if (eventRecord == nullptr) continue;
      // The subtype is the record's first field and becomes part of the event's key.
      int32_t subtype = WAD_I32(eventRecord);
      CEvent* event = new CEvent();
      event->m_OwnerObjectID = m_ID;
      // The event is owned before it loads. On failure the load stops, and any events already
      // added stay in the map until Clear deletes them.
      if (!event->LoadFromChunk(eventRecord, g_pWADBaseAddress)) {
        delete event;
        return false;
      }
      // The event is still loaded first, so a malformed record fails the load even for an unknown
      // type.
      if (type > MAX_EVENT_TYPE) {
        delete event;  // no such event type: nothing could ever raise it
        continue;
      }
      AddEvent(type, subtype, event);
    }
  }
  return true;
}

// Events in the map that were inherited or copied from another object return null here.
CEvent* CObjectKQ::GetEventDirect(int type, int subtype) const {
  CEvent* event = GetEventRecursive(type, subtype);
  return (event != nullptr && event->m_OwnerObjectID == m_ID) ? event : nullptr;
}

// True for the object's own events and for inherited or expanded ones alike.
bool CObjectKQ::HasEventRecursive(int type, int subtype) const {
  QZ_INTERNAL_CHECK(((type < 0) || (type > MAX_EVENT_TYPE)) == false);
  return m_pEventsMap->Find(EventKey(type, subtype)) != nullptr;
}

// Example: own collision event E, filed under (collision, 5) and (collision, 6). Replacing the
// entry under (collision, 5) leaves E in use under (collision, 6), so E survives. An old entry
// owned by another object is never deleted here.
void CObjectKQ::AddEvent(int type, int subtype, CEvent* event) {
  uint64_t key = EventKey(type, subtype);
  CEvent** old = m_pEventsMap->Find(key);
  if (old != nullptr && *old != nullptr && *old != event && (*old)->m_OwnerObjectID == m_ID) {
    // An expanded collision event is also filed under other keys: delete it only when this key
    // was its last one.
    CEvent* replaced = *old;
    bool elsewhere = false;
    ForEachEvent(m_pEventsMap, [&](uint64_t k, CEvent* e) { elsewhere = elsewhere || (k != key && e == replaced); });
    if (!elsewhere) delete replaced;
  }
  // The new event becomes owned by this object, so Clear deletes it later.
  event->m_OwnerObjectID = m_ID;
  m_pEventsMap->Insert(key, event);
}

// Follows parent indexes through the table; the object itself does not count as its own
// descendant.
bool CObjectKQ::IsDecendentOf(int index) const {
  for (const CObjectKQ* p = TableParent(this); p != nullptr; p = TableParent(p))
    if (p->m_ID == index) return true;
  return false;
}

// m_Instances holds only this object's instances. The instance also joins m_InstancesRecursive of
// this object and of every linked ancestor, and each of those lists notes it to the collision
// views while they are noting.
void CObjectKQ::AddInstance(CInstance* instance) {
  m_Instances.Append(instance);
  for (CObjectKQ* o = this; o != nullptr; o = o->m_pParent) {
    o->m_InstancesRecursive.Append(instance);
    if (g_CollisionViewsNoting != 0) CollisionView_NoteList(o, instance, true);
  }
}

// Views are noted only for lists that really held the instance.
void CObjectKQ::RemoveInstance(CInstance* instance) {
  m_Instances.Remove(instance);
  for (CObjectKQ* o = this; o != nullptr; o = o->m_pParent)
    if (o->m_InstancesRecursive.Remove(instance) && g_CollisionViewsNoting != 0)
      CollisionView_NoteList(o, instance, false);
}

// The nearest ancestor is visited first, and an existing key is never overwritten. So the object's
// own events win, and a parent's Step wins over a grandparent's.
void CObjectKQ::CopyParentEvents() {
  for (CObjectKQ* ancestor = TableParent(this); ancestor != nullptr; ancestor = TableParent(ancestor)) {
    ForEachEvent(ancestor->m_pEventsMap, [this](uint64_t key, CEvent* event) {
      if (m_pEventsMap->Find(key) == nullptr) m_pEventsMap->Insert(key, event);
    });
  }
}

// Removes entries owned by another object, or null; keys are gathered first because the walk reads
// the buckets directly.
void CObjectKQ::ClearParentEvents() {
  std::vector<uint64_t> inherited;
  ForEachEvent(m_pEventsMap, [&](uint64_t key, CEvent* event) {
    if (event == nullptr || event->m_OwnerObjectID != m_ID) inherited.push_back(key);
  });
  for (uint64_t key : inherited) m_pEventsMap->Remove(key);
}

// Files a collision event with other under the key of every descendant of other. Example: other 3
// has child 7, and 7 has child 9, so (collision, 7) and (collision, 9) are added. If (collision,
// 7) already existed, the whole subtree under 7 is skipped, 9 included.
void CObjectKQ::AddEventForChildrenRecursively(CEvent* event, CObjectKQ* other, int type) {
  CObjectChildMap* children = other->m_pChildren;
  for (int32_t i = 0; i < children->m_numBuckets; ++i) {
    const CObjectChildMap::Element& e = children->m_pBuckets[i];
    if (e.hash == 0 || e.v == nullptr) continue;
    CObjectKQ* child = e.v;
    uint64_t key = EventKey(type, child->m_ID);
    if (m_pEventsMap->Find(key) != nullptr) continue;  // a more specific event covers this subtree
    m_pEventsMap->Insert(key, event);
    AddEventForChildrenRecursively(event, child, type);
  }
}

// The expanded flag makes this run once per object. The parent goes first, so the parent's map
// already holds its expanded keys when they are copied below.
void CObjectKQ::ExpandCollisionEvents() {
  if ((m_objFlags & OBJECT_FLAG_EXPANDED) != 0) return;
  if (m_pParent != nullptr && (m_pParent->m_objFlags & OBJECT_FLAG_EXPANDED) == 0) m_pParent->ExpandCollisionEvents();
  // Only collision events whose other object exists and has children need expanding.
  g_EventCache.clear();
  g_EventObjs.clear();
  ForEachEvent(m_pEventsMap, [](uint64_t key, CEvent* event) {
    if (KeyType(key) != ev_collision) return;
    CObjectKQ* other = Object_Data(KeySubtype(key));
    if (other == nullptr || other->m_pChildren->m_numUsed == 0) return;
    g_EventCache.push_back(event);
    g_EventObjs.push_back(other);
  });
  // The recursion below may expand another object first; work on a copy of this object's list.
  std::vector<CEvent*> events(g_EventCache);
  std::vector<CObjectKQ*> others(g_EventObjs);
  for (size_t i = 0; i < events.size(); ++i) AddEventForChildrenRecursively(events[i], others[i], ev_collision);
  // Copies the parent's collision entries that name an existing object, including keys from the
  // parent's own expansion, unless this object already has the key.
  if (m_pParent != nullptr) {
    ForEachEvent(m_pParent->m_pEventsMap, [this](uint64_t key, CEvent* event) {
      if (KeyType(key) != ev_collision || Object_Data(KeySubtype(key)) == nullptr) return;
      if (m_pEventsMap->Find(key) == nullptr) m_pEventsMap->Insert(key, event);
    });
  }
  // Set last, once this object's map is complete; Clear drops the flag again.
  m_objFlags |= OBJECT_FLAG_EXPANDED;
}

// Stops at any object that already has collision events or is already a target, and its children
// are then not visited. Each newly flagged object reports the change through
// Collision_TargetsChanged.
void CObjectKQ::SetInCollisionRecursive() {
  if ((m_objFlags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) != 0) return;
  m_objFlags |= OBJECT_FLAG_COLLISION_TARGET;
  Collision_TargetsChanged();
  for (int32_t i = 0; i < m_pChildren->m_numBuckets; ++i) {
    const CObjectChildMap::Element& e = m_pChildren->m_pBuckets[i];
    if (e.hash != 0 && e.v != nullptr) e.v->SetInCollisionRecursive();
  }
}

// ---- The table -----------------------------------------------------------------------------------

void CObjectTable::Insert(int index, CObjectKQ* object) {
  // Capacity starts at 16 and doubles until the index fits; for index 40 from an empty table, it
  // goes 16, 32, 64. New slots start null.
  if (index >= m_capacity) {
    int capacity = m_capacity > 0 ? m_capacity : 16;
    while (capacity <= index) capacity *= 2;
    m_pItems = static_cast<CObjectKQ**>(
        MemoryManager::ReAlloc(m_pItems, sizeof(CObjectKQ*) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    for (int i = m_capacity; i < capacity; ++i) m_pItems[i] = nullptr;
    m_capacity = capacity;
  }
  m_pItems[index] = object;
}

// The unsigned comparison rejects negative indexes as well as indexes past the capacity.
void CObjectTable::Delete(int index) {
  if (static_cast<uint32_t>(index) < static_cast<uint32_t>(m_capacity)) m_pItems[index] = nullptr;
}

// Empties the table and the lists before anything is loaded.
void Object_Init() {
  FINALIZE_Object_Main();
  g_ObjectParentsChanged = false;
}

// Returns false on any malformed count, record or offset. Objects created before the failure stay
// in the table, and g_ObjectNumber is left as FINALIZE_Object_Main set it.
bool Object_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base) {
  // A second OBJT chunk replaces the table the first one made (its objects and dummy included),
  // instead of overwriting the table's slots and losing what they held.
  FINALIZE_Object_Main();
  if (length < 4) return false;
  int32_t count = WAD_I32(chunk);
  // The offsets must fit after the count; for example, a chunk length of 20 allows at most 4
  // offsets.
  if (count < 0 || static_cast<uint32_t>(count) > (length - 4) / 4) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t offset = WAD_U32(chunk + 4 + 4 * static_cast<size_t>(i));
    if (offset != 0) {
      bool ok = true;
      // Only 32 bytes are required to reach a record; LoadFromChunk then checks the full size for
      // the data-file version.
      const uint8_t* record = WAD_Ref(offset, 32, ok);
      if (!ok) return false;
      CObjectKQ* object = new CObjectKQ(i);
      // The object is in the table before it loads, so a failed load still leaves it where
      // FINALIZE_Object_Main deletes it.
      g_ObjectHash.Insert(i, object);
      if (!object->LoadFromChunk(record, base)) return false;
    }
  }
  // The count includes empty slots, which Object_Data reports as null.
  g_ObjectNumber = count;
  PatchParents();
  // Added after PatchParents, so the dummy takes index count, has no parent and gets no inherited
  // events.
  g_DummyObjectIndex = Object_Add();
  return true;
}

// A parent index outside 0 to kMaxParentIndex, or one naming no object, becomes -1. Cycles are
// broken before CopyParentEvents, whose walk up the parents runs until it reaches an object
// without one.
void PatchParents() {
  for (int i = 0; i < g_ObjectNumber; ++i) {
    CObjectKQ* object = Object_Data(i);
    if (object == nullptr) continue;
    CObjectKQ* parent = (object->m_parentindex >= 0 && object->m_parentindex <= kMaxParentIndex)
                            ? Object_Data(object->m_parentindex)
                            : nullptr;
    if (parent == nullptr) {
      object->m_parentindex = -1;
      continue;
    }
    object->m_pParent = parent;
    parent->m_pChildren->Insert(i, object);
  }
  BreakParentCycles();
  // Only event copying and collision expansion are timed.
  int64_t start = NowMicros();
  for (int i = 0; i < g_ObjectNumber; ++i)
    if (CObjectKQ* object = Object_Data(i)) object->CopyParentEvents();
  for (int i = 0; i < g_ObjectNumber; ++i)
    if (CObjectKQ* object = Object_Data(i)) object->ExpandCollisionEvents();
  dbg_csol->Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(NowMicros() - start));
}

// The new object takes the next index, raises g_ObjectNumber and gets a name built from that
// index.
int Object_Add() {
  int index = g_ObjectNumber++;
  CObjectKQ* object = new CObjectKQ(index);
  char name[64];
  std::snprintf(name, sizeof name, "__QZInternalObject__%d", index);
  object->SetName(name);
  g_ObjectHash.Insert(index, object);
  return index;
}

void Object_Prepare() { init_csol->Output("Preparing %d objects:\n", g_ObjectNumber); }

bool Object_Exists(int index) { return Object_Data(index) != nullptr; }

namespace {
// Error reports name the failing object, event, time line or room.
[[maybe_unused]] const bool g_errorNamesSet =
    (g_ErrorHooks.ObjectName = Object_Name, g_ErrorHooks.EventName = Get_Event_Name,
     g_ErrorHooks.TimeLineName = TimeLine_Name, g_ErrorHooks.RoomName = Room_Name, true);
}  // namespace

// Empty slots, out-of-table indexes and unnamed objects all give "<undefined>".
const char* Object_Name(int index) {
  CObjectKQ* object = Object_Data(index);
  return (object != nullptr && object->m_pName != nullptr) ? object->m_pName : "<undefined>";
}

// Scans the whole table and returns the lowest index with that exact name, or -1.
int Object_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < g_ObjectHash.m_capacity; ++i) {
    CObjectKQ* object = g_ObjectHash.m_pItems[i];
    if (object != nullptr && object->m_pName != nullptr && std::strcmp(object->m_pName, name) == 0) return i;
  }
  return -1;
}

// Entries in other objects' maps that are owned by the deleted object are removed first, because
// deleting the object deletes those events. Children lose their parent link, and
// g_ObjectParentsChanged is set.
void Object_Delete(int index) {
  CObjectKQ* object = Object_Data(index);
  if (object == nullptr) return;
  // No other map may keep the events about to be deleted, nor a link to the object.
  for (int i = 0; i < g_ObjectHash.m_capacity; ++i) {
    CObjectKQ* other = g_ObjectHash.m_pItems[i];
    if (other == nullptr || other == object) continue;
    std::vector<uint64_t> keys;
    ForEachEvent(other->m_pEventsMap, [&](uint64_t key, CEvent* event) {
      if (event != nullptr && event->m_OwnerObjectID == index) keys.push_back(key);
    });
    for (uint64_t key : keys) other->m_pEventsMap->Remove(key);
    if (other->m_pParent == object) {
      other->m_pParent = nullptr;
      other->m_parentindex = -1;
    }
  }
  Unparent(object);
  g_ObjectParentsChanged = true;
  g_ObjectHash.Delete(index);
  delete object;
}

// Empties both instance lists of every object; the objects themselves stay.
void Object_ClearAllInstanceInfo() {
  for (int i = 0; i < g_ObjectHash.m_capacity; ++i)
    if (CObjectKQ* object = g_ObjectHash.m_pItems[i]) object->ClearInstanceInfo();
}

// Objects are cleared before any instance still refers to them, and the dummy is deleted and its
// slot nulled before the table-wide loop. The table, its storage, both counters and the per-event
// lists are then all released.
void FINALIZE_Object_Main() {
  Instance_ForgetObjects();
  // Inherited events are shared: forget them everywhere before any owner deletes its own.
  for (int i = 0; i < g_ObjectHash.m_capacity; ++i)
    if (CObjectKQ* object = g_ObjectHash.m_pItems[i]) object->ClearParentEvents();
  if (CObjectKQ* dummy = Object_Data(g_DummyObjectIndex); dummy != nullptr && g_DummyObjectIndex > 0) {
    g_ObjectHash.Delete(g_DummyObjectIndex);
    delete dummy;
  }
  for (int i = 0; i < g_ObjectHash.m_capacity; ++i) {
    delete g_ObjectHash.m_pItems[i];
    g_ObjectHash.m_pItems[i] = nullptr;
  }
  MemoryManager::Free(g_ObjectHash.m_pItems);
  g_ObjectHash.m_pItems = nullptr;
  g_ObjectHash.m_capacity = 0;
  g_ObjectNumber = 0;
  g_DummyObjectIndex = 0;
  FINALIZE_Object_Lists();
}

// ---- Per-event lists and collision pairs ----------------------------------------------------------

void Create_Object_Lists() {
  // The highest subtype to list for each type; -1 builds no lists for that type.
  static const int kMaxSubtype[EVENT_TYPE_COUNT] = {0, 0, 12, 16, -1, 128, 128, 128, 77, 128, 128, -1, -1, 128, 0};
  for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
    // Collision counts are zeroed and no lists are built for them.
    if (type == ev_collision) {
      for (int s = 0; s < EVENT_SUBTYPE_COUNT; ++s) obj_numb_event[type][s] = 0;
      continue;
    }
    if (kMaxSubtype[type] >= 0) CreateList(type, kMaxSubtype[type]);
  }
  // Which instances have a Draw event may have changed.
  RoomWorld_DrawablesChanged();
  // Rebuilt together with the lists, after the event maps are complete.
  CreateColPairs();
}

// Flags both sides of every collision event with OBJECT_FLAG_COLLISION_EVENTS. Pairs are recorded
// and timing is printed only when some object is a physics object.
void CreateColPairs() {
  int64_t start = NowMicros();
  if (g_col_pairs == nullptr) g_col_pairs = new CHashMap<uint64_t, int, 3>();
  g_col_pairs->Clear();
  bool anyPhysics = false;
  for (int b = 0; b < g_ObjectNumber; ++b) {
    CObjectKQ* object = Object_Data(b);
    if (object != nullptr && object->m_physicsObject) anyPhysics = true;
  }
  int withEvents = 0;
  int resizes = 0;
  for (int b = 0; b < g_ObjectNumber; ++b) {
    CObjectKQ* object = Object_Data(b);
    if (object == nullptr) continue;
    bool counted = false;
    ForEachEvent(object->m_pEventsMap, [&](uint64_t key, CEvent*) {
      if (KeyType(key) != ev_collision) return;
      int m = KeySubtype(key);
      CObjectKQ* other = Object_Data(m);
      // With physics, a collision key naming no object is ignored entirely; without physics, it
      // still flags its owner.
      if (anyPhysics && other == nullptr) return;
      object->m_objFlags |= OBJECT_FLAG_COLLISION_EVENTS;
      if (other != nullptr) other->m_objFlags |= OBJECT_FLAG_COLLISION_EVENTS;
      if (!anyPhysics) return;
      counted = true;
      // For b = 3 and m = 8 the key is (8 << 32) | 3, the same key Object_CollisionPairExists
      // builds for (3, 8) or (8, 3).
      uint64_t pair = (static_cast<uint64_t>(b > m ? b : m) << 32) | static_cast<uint32_t>(b > m ? m : b);
      if (g_col_pairs->Find(pair) == nullptr) {
        int32_t before = g_col_pairs->m_numBuckets;
        g_col_pairs->Insert(pair, 1);
        // Counts the inserts that regrew the map, for the log line.
        if (g_col_pairs->m_numBuckets != before) ++resizes;
      }
    });
    if (counted) ++withEvents;
  }
  if (!anyPhysics) return;
  int64_t micros = NowMicros() - start;
  dbg_csol->Output(
      "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size %d\n",
      static_cast<double>(micros) / 1e6, static_cast<long long>(micros), g_ObjectNumber, withEvents,
      g_col_pairs->m_numUsed, resizes, g_col_pairs->m_numBuckets);
}

// False until CreateColPairs has made the map.
bool Object_CollisionPairExists(int a, int b) {
  if (g_col_pairs == nullptr) return false;
  uint64_t pair = (static_cast<uint64_t>(a > b ? a : b) << 32) | static_cast<uint32_t>(a > b ? b : a);
  return g_col_pairs->Find(pair) != nullptr;
}

// Frees each list's array and zeroes its count, then deletes the pair map.
void FINALIZE_Object_Lists() {
  for (int t = 0; t < EVENT_TYPE_COUNT; ++t) {
    for (int s = 0; s < EVENT_SUBTYPE_COUNT; ++s) {
      MemoryManager::Free(obj_has_event[t][s].m_pObjects);
      obj_has_event[t][s] = SObjectEventList{0, nullptr};
      obj_numb_event[t][s] = 0;
    }
  }
  delete g_col_pairs;
  g_col_pairs = nullptr;
}

// ---- WithObjIterator ------------------------------------------------------------------------------

WithObjIterator::WithObjIterator(int target, CInstance* self, CInstance* other) : m_target(target) {
  switch (target) {
    // The global scope is returned as if it were an instance, for a single pass.
    case Scope_Global: m_pCurrent = reinterpret_cast<CInstance*>(g_pGlobal); return;
    case Scope_All:
      // Walks the room's active list; Next follows i_pNext until null.
      m_pCurrent = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr;
      return;
    case Scope_Other: m_pCurrent = other; return;
    case Scope_Self: m_pCurrent = self; return;
    default: break;
  }
  // Ids above kMaxParentIndex are looked up as instance ids, for a single pass.
  if (target > kMaxParentIndex) {
    m_pCurrent = CInstance::ms_ID2Instance.Find(target);
    return;
  }
  // A non-null m_pObject marks an object walk; when no object has this index, the walk is empty.
  m_pObject = Object_Data(target);
  if (m_pObject == nullptr) return;
  m_phase = 0;
  m_pNode = m_pObject->m_InstancesRecursive.m_pFirst;
  Settle();
}

// Moves to the first instance at or after the current position of the object walk.
void WithObjIterator::Settle() {
  // Phase 0 is the recursive instance list, descendants included. Phase 1 takes changed instances
  // whose object index equals the target exactly. Phase 2 takes deactivated instances not already
  // met in phase 1. Phase 3 is the end, with m_pCurrent null.
  m_pCurrent = nullptr;
  if (m_phase == 0) {
    if (m_pNode != nullptr) {
      m_pCurrent = m_pNode->m_pInstance;
      return;
    }
    m_phase = 1;
    m_index = 0;
  }
  if (m_phase == 1) {
    for (; m_index < g_InstanceChangeArray.m_count; ++m_index) {
      CInstance* inst = g_InstanceChangeArray.m_pItems[m_index];
      if (inst->i_objindex == m_target) {
        m_pCurrent = inst;
        return;
      }
    }
    m_phase = 2;
    m_index = 0;
  }
  if (m_phase == 2) {
    for (; m_index < g_InstanceActivateDeactive.m_count; ++m_index) {
      CInstance* inst = g_InstanceActivateDeactive.m_pItems[m_index];
      // One changed in the same stage was met among the changes.
      const uint32_t where = inst->i_flags & (INSTANCE_FLAG_IN_DEACTIVE_LIST | INSTANCE_FLAG_OBJECT_CHANGED);
      // Example: an instance with both flags set has both bits in where, does not equal the single
      // flag, and is skipped.
      if (inst->i_objindex == m_target && where == INSTANCE_FLAG_IN_DEACTIVE_LIST) {
        m_pCurrent = inst;
        return;
      }
    }
    m_phase = 3;
  }
}

// Calling this at the end does nothing.
void WithObjIterator::Next() {
  if (m_pCurrent == nullptr) return;
  if (m_pObject == nullptr) {
    // Single targets end after one; the room walk follows the active list.
    m_pCurrent = (m_target == Scope_All) ? m_pCurrent->i_pNext : nullptr;
    return;
  }
  // Advances one position in the current phase; Settle then checks it and moves on to later phases
  // when needed.
  if (m_phase == 0) m_pNode = m_pNode->m_pNext;
  else ++m_index;
  Settle();
}
