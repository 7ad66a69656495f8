// The object table: the templates instances are made from, indexed by object number.
//
// Each object (CObjectKQ) has a name, a parent, default sprite, mask and depth, flags, physics
// settings, and an event map keyed by (type << 32) | subtype that holds its own events and, once
// parents are linked, the events it inherits (shared with the ancestor that owns them; only the
// owner deletes an event). Collision events are expanded over the descendants of the other object
// when the table is linked. Every object keeps two instance lists: its own instances, and those of
// itself and all its descendants.
//
// The table is filled from the OBJT chunk (Object_Load) and lives until FINALIZE_Object_Main.
// Parent links that would form a cycle are broken when the table is linked, so every walk up a
// parent chain ends. Main thread only.
#pragma once

#include <cstdint>

#include "core/HashMap.h"
#include "core/ListSnapshot.h"
#include "core/WorldConstants.h"

class CEvent;
class CInstance;
class CObjectKQ;

// Event types and subtypes: core/WorldConstants.h.

inline uint64_t EventKey(int type, int subtype) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) | static_cast<uint32_t>(subtype);
}

// m_objFlags bits.
constexpr uint32_t OBJECT_FLAG_SOLID = 0x1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 0x2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_FLAG_COLLISION_EVENTS = 0x8;   // owns a collision event or is the other of one
constexpr uint32_t OBJECT_FLAG_COLLISION_TARGET = 0x20;  // queried through the collision tree
constexpr uint32_t OBJECT_FLAG_EXPANDED = 0x40;          // collision events expanded

// A doubly linked instance list, appended at the last end.
struct SInstanceListNode {
  SInstanceListNode* m_pNext;
  SInstanceListNode* m_pPrev;
  CInstance* m_pInstance;
};

struct SInstanceList {
  SInstanceListNode* m_pFirst = nullptr;
  SInstanceListNode* m_pLast = nullptr;
  int32_t m_Count = 0;
  // Counts every append and removal.
  uint32_t m_Changes = 0;

  SInstanceList() = default;
  SInstanceList(const SInstanceList&) = delete;
  SInstanceList& operator=(const SInstanceList&) = delete;

  void Append(CInstance* instance);
  // Removes the first node holding the instance; false when there is none.
  bool Remove(CInstance* instance);
  void Clear();

  // The nodes in list order as an array, rebuilt when the list changed since it was last built;
  // *count receives the length. Valid until the list next changes (ForEachListed in
  // run/InstanceWalk.h walks it).
  struct Entry {
    SInstanceListNode* node;
    CInstance* instance;
  };
  const Entry* Snapshot(int32_t* count);

 private:
  ListSnapshot<Entry> m_snapshot;
};

typedef CHashMap<uint64_t, CEvent*, 3> CEventMap;
typedef CHashMap<int, CObjectKQ*, 2> CObjectChildMap;

// The OBJT record (read in place; see Object.cpp for its layout).
struct QZObject;

class CObjectKQ {
 public:
  explicit CObjectKQ(int index);
  ~CObjectKQ();
  CObjectKQ(const CObjectKQ&) = delete;
  CObjectKQ& operator=(const CObjectKQ&) = delete;

  // Back to the defaults: no name, parent, events, physics or instances; visible; sprite, mask
  // and parent -1; depth 0. Deletes the events this object owns.
  void Clear();
  // Copies the name; an empty or null name leaves the object unnamed.
  void SetName(const char* name);
  // Takes the pointer (which must come from QZStrDup).
  void SetNameRef(char* name);
  // Fills the object from its OBJT record; false when the record reaches outside the file.
  bool LoadFromChunk(const uint8_t* record, const uint8_t* base);
  void ClearInstanceInfo();

  // The event under the key if this object owns it, else null.
  CEvent* GetEventDirect(int type, int subtype) const;
  // The event under the key, own or inherited, else null.
  CEvent* GetEventRecursive(int type, int subtype) const {
    CEvent** e = m_pEventsMap->Find(EventKey(type, subtype));
    return e != nullptr ? *e : nullptr;
  }
  // Whether the key is present; a type outside 0 to 14 fails an internal check.
  bool HasEventRecursive(int type, int subtype) const;
  // Adds an event this object owns under the key (replacing and deleting a previous own one).
  void AddEvent(int type, int subtype, CEvent* event);
  // True when some ancestor has the index.
  bool IsDecendentOf(int index) const;

  // The object's own list, then the descendant lists of this object and every ancestor.
  void AddInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance);

  void CopyParentEvents();
  void ClearParentEvents();
  void ExpandCollisionEvents();
  void AddEventForChildrenRecursively(CEvent* event, CObjectKQ* other, int type);
  void SetInCollisionRecursive();

  bool IsSolid() const { return (m_objFlags & OBJECT_FLAG_SOLID) != 0; }
  bool IsVisible() const { return (m_objFlags & OBJECT_FLAG_VISIBLE) != 0; }
  bool IsPersistent() const { return (m_objFlags & OBJECT_FLAG_PERSISTENT) != 0; }

  char* m_pName;
  CObjectKQ* m_pParent;
  CObjectChildMap* m_pChildren;
  CEventMap* m_pEventsMap;
  float* m_pPhysicsShapePoints;  // pairs (x, y), owned
  bool m_physicsObject;
  bool m_physicsSensor;
  bool m_physicsAwake;
  bool m_physicsKinematic;
  int32_t m_physicsShape;
  int32_t m_physicsGroup;
  float m_physicsDensity;
  float m_physicsRestitution;
  float m_physicsLinearDamping;
  float m_physicsAngularDamping;
  float m_physicsFriction;
  int32_t m_physicsShapePointCount;
  SInstanceList m_Instances;
  SInstanceList m_InstancesRecursive;
  uint32_t m_objFlags;
  int32_t m_spriteindex;
  int32_t m_depth;
  int32_t m_parentindex;
  int32_t m_maskindex;
  int32_t m_ID;
};

// The object table, addressed by object index (an empty slot holds null).
struct CObjectTable {
  CObjectKQ** m_pItems = nullptr;
  int32_t m_capacity = 0;

  CObjectKQ* Find(int index) const {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(m_capacity) ? m_pItems[index] : nullptr;
  }
  void Insert(int index, CObjectKQ* object);
  void Delete(int index);
};

extern CObjectTable g_ObjectHash;
extern int g_ObjectNumber;
extern int g_DummyObjectIndex;
// Set for the rest of the run once a parent link changes or an object is deleted while the game
// runs: instances stay in the lists they were added to, so from then on an object's list with
// descendants need not match the parent links and child maps.
extern bool g_ObjectParentsChanged;

// Per-event object lists: entry (type, subtype) lists, in ascending index order, every object
// whose map (own or inherited) has that event.
struct SObjectEventList {
  int32_t m_capacity;
  int32_t* m_pObjects;
};
extern SObjectEventList obj_has_event[EVENT_TYPE_COUNT][EVENT_SUBTYPE_COUNT];
extern int32_t obj_numb_event[EVENT_TYPE_COUNT][EVENT_SUBTYPE_COUNT];

// Pairs of objects joined by a collision event: (larger index << 32) | smaller index.
extern CHashMap<uint64_t, int, 3>* g_col_pairs;
bool Object_CollisionPairExists(int a, int b);

// Empties the table; g_ObjectNumber 0.
void Object_Init();
// Reads the OBJT chunk, links parents, then adds the dummy object. False when the chunk or a
// record reaches outside the file.
bool Object_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base);
// Links parents (breaking cycles), copies inherited events and expands collision events.
void PatchParents();
// A new empty object with the next index, named "__QZInternalObject__<index>"; returns the index.
int Object_Add();
void Object_Prepare();
bool Object_Exists(int index);
// The object, or null when the index names none.
inline CObjectKQ* Object_Data(int index) { return g_ObjectHash.Find(index); }
// The object's name; "<undefined>" when there is no such object (or it has no name).
const char* Object_Name(int index);
// The first object in table order with that name, else -1.
int Object_Find(const char* name);
void Object_Delete(int index);
void Object_ClearAllInstanceInfo();
// Deletes the dummy object, every object and the table.
void FINALIZE_Object_Main();

// Builds the per-event object lists and the collision pairs.
void Create_Object_Lists();
void CreateColPairs();
void FINALIZE_Object_Lists();

// The walk over the instances a target names (-5 global, -3 all, -2 other, -1 self, an object
// index, or an instance id). It does not skip deactivated or marked instances: its users do.
class WithObjIterator {
 public:
  WithObjIterator(int target, CInstance* self, CInstance* other);
  // The current instance (or the global object for -5), or null when the walk is over.
  CInstance* operator*() const { return m_pCurrent; }
  void Next();

 private:
  void Settle();

  CInstance* m_pCurrent = nullptr;
  CObjectKQ* m_pObject = nullptr;  // object walks only
  int m_target;
  int m_phase = 3;                 // 0 object list, 1 change array, 2 activation array, 3 done
  SInstanceListNode* m_pNode = nullptr;
  int m_index = 0;
};
