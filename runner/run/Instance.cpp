// Instances: construction and release, the id map, object assignment and change, activation,
// copying and the change arrays; see Instance.h. Motion, box and image state are in
// InstanceDerivedState.cpp.
#include "run/Instance.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "core/CallBridge.h"
#include "core/Console.h"
#include "core/GarbageCollector.h"
#include "core/InstanceSource.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/VariableNames.h"
#include "physics/PhysicsObject.h"
#include "room/Room.h"
#include "room/RoomWorld.h"
#include "run/CollisionIndex.h"
#include "run/Header.h"
#include "run/InstanceCollision.h"
#include "run/InstancePhysics.h"
#include "run/Object.h"
#include "run/VariableGlobal.h"
#include "skeleton/SkeletonInstance.h"

// The constructor copies this value into i_createCounter.
int64_t CInstance::ms_CurrentCreateCounter = 0;
int CInstance::ms_markedCount = 0;
CInstance::IdMap CInstance::ms_ID2Instance = {};
QZObjectBase* g_pInstancePrototype = nullptr;
namespace {
uint32_t g_instancePrototypeGeneration = 0;  // the global-objects generation it was made under
}  // namespace

// Each array has its own flag bit in i_flags. An instance can therefore belong to all three
// arrays, and testing membership means checking a bit rather than searching.
SInstanceArray g_InstanceChangeArray(INSTANCE_FLAG_OBJECT_CHANGED);
SInstanceArray g_InstanceChangeDepth(INSTANCE_FLAG_IN_DEPTH_ARRAY);
SInstanceArray g_InstanceActivateDeactive(INSTANCE_FLAG_IN_ACTIVATION_ARRAY);
bool g_ActiveListDirty = false;
bool g_DeactiveListDirty = false;

// ---- Change arrays -------------------------------------------------------------------------------

bool SInstanceArray::Contains(const CInstance* instance) const { return (instance->i_flags & m_memberFlag) != 0; }

// The flag check turns a duplicate add into a no-op. Capacity starts at 16 and doubles when full:
// 16, 32, 64.
void SInstanceArray::AddUnique(CInstance* instance) {
  if (Contains(instance)) return;
  instance->i_flags |= m_memberFlag;
  if (m_count == m_capacity) {
    int capacity = m_capacity > 0 ? m_capacity * 2 : 16;
    m_pItems = static_cast<CInstance**>(
        MemoryManager::ReAlloc(m_pItems, sizeof(CInstance*) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    m_capacity = capacity;
  }
  m_pItems[m_count++] = instance;
}

// Non-members are rejected by their flag without a search. The memmove keeps the remaining entries
// in the order they were added; for example, removing the second of [a, b, c] leaves [a, c].
bool SInstanceArray::Remove(const CInstance* instance) {
  if (!Contains(instance)) return false;
  for (int i = 0; i < m_count; ++i) {
    if (m_pItems[i] != instance) continue;
    m_pItems[i]->i_flags &= ~m_memberFlag;
    std::memmove(m_pItems + i, m_pItems + i + 1, sizeof(CInstance*) * static_cast<size_t>(m_count - i - 1));
    --m_count;
    return true;
  }
  return false;
}

// The member flags are cleared so the instances can be added again; the storage is kept for reuse.
void SInstanceArray::Clear() {
  for (int i = 0; i < m_count; ++i) m_pItems[i]->i_flags &= ~m_memberFlag;
  m_count = 0;
}

// The members may be gone already (the instances are released before the arrays at shutdown).
void SInstanceArray::Free() {
  MemoryManager::Free(m_pItems);
  m_pItems = nullptr;
  m_capacity = m_count = 0;
}

// ---- Id map --------------------------------------------------------------------------------------

namespace {

// Nodes are made and released with every instance: released ones wait here for the next (main
// thread only, as the map is).
CInstance::IdNode* s_freeIdNodes = nullptr;

// The assignment overwrites the whole reused node, so its free-list link does not survive into the
// map.
CInstance::IdNode* NewIdNode(CInstance::IdNode* prev, int id, CInstance* instance) {
  CInstance::IdNode* node = s_freeIdNodes;
  if (node == nullptr) return new CInstance::IdNode{prev, nullptr, id, instance};
  s_freeIdNodes = node->m_pNext;
  *node = CInstance::IdNode{prev, nullptr, id, instance};
  return node;
}

}  // namespace

// Buckets are chosen by the low 9 bits of the id, so ids 5 and 517 share a bucket. New nodes go to
// the bucket's tail, and Add does not check for an id that is already present.
void CInstance::IdMap::Add(int id, CInstance* instance) {
  Bucket& b = m_buckets[id & 511];
  IdNode* node = NewIdNode(b.m_pLast, id, instance);
  if (b.m_pLast != nullptr) b.m_pLast->m_pNext = node;
  else b.m_pFirst = node;
  b.m_pLast = node;
  ++m_Count;
}

// A null instance matches any entry with the id; otherwise both the id and the instance must
// match, so a caller removes only its own entry even when another entry has the same id. Released
// nodes go onto s_freeIdNodes instead of being deleted.
bool CInstance::IdMap::Remove(int id, const CInstance* instance) {
  Bucket& b = m_buckets[id & 511];
  for (IdNode* n = b.m_pFirst; n != nullptr; n = n->m_pNext) {
    if (n->m_key != id || (instance != nullptr && n->m_pInstance != instance)) continue;
    if (n->m_pPrev != nullptr) n->m_pPrev->m_pNext = n->m_pNext;
    else b.m_pFirst = n->m_pNext;
    if (n->m_pNext != nullptr) n->m_pNext->m_pPrev = n->m_pPrev;
    else b.m_pLast = n->m_pPrev;
    n->m_pNext = s_freeIdNodes;
    s_freeIdNodes = n;
    --m_Count;
    return true;
  }
  return false;
}

// ---- Construction and release --------------------------------------------------------------------

CInstance::CInstance(float x, float y, int id, int objectIndex, bool addToObject)
    : QZObjectBase(g_VarNamesInstance.m_count, static_cast<int>(VALUE_UNSET)),
      i_pNext(nullptr),
      i_pPrev(nullptr),
      i_createCounter(ms_CurrentCreateCounter),
      i_pObject(nullptr),
      i_pPathState(nullptr),
      i_flags(0),
      i_objindex(0),
      i_spriteindex(-1),
      i_imageindex(0.0f),
      i_imagespeed(1.0f),
      i_depth(0.0f),
      i_x(x),
      i_y(y),
      i_xprevious(x),
      i_yprevious(y),
      i_hspeed(0.0f),
      i_vspeed(0.0f),
      i_speed(0.0f),
      i_friction(0.0f),
      i_gravity(0.0f),
      i_gravitydir(270.0f),
      i_direction(0.0f),
      i_layer(-1),
      i_pSkeleton(nullptr),
      i_sequencePos(0.0f),
      i_sequenceDir(1.0f),
      i_pPhysicsObject(nullptr),
      i_pOwnerSequence(nullptr),
      i_id(id),
      i_imagescalex(1.0f),
      i_imagescaley(1.0f),
      i_imageangle(0.0f),
      i_imagealpha(1.0f),
      i_imageblend(0xFFFFFF),
      i_xstart(x),
      i_ystart(y),
      i_bbox{0, 0, 0, 0},
      i_pPendingObject(nullptr),
      i_maskindex(-1),
      i_sortedDepth(0.0f),
      i_lastFrameCount(-1.0f),
      i_collisionPass(-1) {
  m_kind = OBJECT_KIND_INSTANCE;
  i_testLink.Reset();
  i_dirtyLink.Reset();
  i_withLink.Reset();
  for (int& t : i_timer) t = -1;
  // Runs while i_objindex is still 0 and i_pObject is null. It links the instance to its object
  // and takes the object's mask, depth, flags and sprite.
  SetObjectIndex(objectIndex, addToObject);
  GC_RegisterNewObject(this);
  // Made anew once the global container that kept the last one is gone (a game ended).
  if (g_pInstancePrototype == nullptr || g_instancePrototypeGeneration != g_globalObjectsGeneration) {
    g_pInstancePrototype = Code_CreateStatic();
    g_pInstancePrototype->SetClassName("[[Instance]]");
    g_instancePrototypeGeneration = g_globalObjectsGeneration;
  }
  // Every instance shares the one prototype object made above.
  m_pPrototype = g_pInstancePrototype;
  UpdateUntransformedFlag();
}

namespace {

// The instance pages. A released slot goes onto a lock-free stack (the collector thread releases
// instances too); the main thread takes the whole stack over when its own list runs dry.
struct FreeInstanceSlot {
  FreeInstanceSlot* m_pNext;
};
constexpr size_t kCacheLine = 64;
// The size is rounded up to whole 64-byte lines, then to an odd number of lines: 12 lines become
// 13 (832 bytes), and 11 stay 11 (704 bytes).
constexpr size_t kInstanceLines = (sizeof(CInstance) + kCacheLine - 1) / kCacheLine;
constexpr size_t kInstanceStride = (kInstanceLines | 1) * kCacheLine;
constexpr int kInstancesPerPage = 64;
FreeInstanceSlot* s_freeInstances = nullptr;
std::atomic<FreeInstanceSlot*> s_releasedInstances{nullptr};

// Slots come from the main thread's own list first. When that list is empty, the whole stack of
// released slots is taken in one exchange. A new page of 64 slots is allocated only when both are
// empty.
void* TakeInstanceSlot() {
  if (s_freeInstances == nullptr) s_freeInstances = s_releasedInstances.exchange(nullptr, std::memory_order_acquire);
  if (s_freeInstances == nullptr) {
    auto* page = static_cast<char*>(
        MemoryManager::AllocAligned(kInstanceStride * kInstancesPerPage, kCacheLine, __FILE__, __LINE__, false));
    // Throwing here gives the new-expression in Alloc its usual failure behaviour.
    if (page == nullptr) throw std::bad_alloc();
    // Handed out in address order, so that instances made together are walked in memory order.
    for (int i = kInstancesPerPage - 1; i >= 0; --i) {
      auto* slot = reinterpret_cast<FreeInstanceSlot*>(page + kInstanceStride * static_cast<size_t>(i));
      slot->m_pNext = s_freeInstances;
      s_freeInstances = slot;
    }
  }
  FreeInstanceSlot* slot = s_freeInstances;
  s_freeInstances = slot->m_pNext;
  return slot;
}

}  // namespace

void* CInstance::operator new(size_t size) {
  // The object must fit in one slot of kInstanceStride bytes.
  QZ_INTERNAL_CHECK(size <= kInstanceStride);
  void* p = TakeInstanceSlot();
  // Fields the constructor does not set start at zero, as with every other allocation.
  std::memset(p, 0, size);
  return p;
}

// This may run on the collector thread, so the slot is pushed onto the atomic stack. When the
// compare-exchange fails, it reloads slot->m_pNext with the current head and the loop tries again.
// The release ordering pairs with the acquire exchange in TakeInstanceSlot.
void CInstance::operator delete(void* p, size_t /*size*/) {
  if (p == nullptr) return;
  auto* slot = static_cast<FreeInstanceSlot*>(p);
  slot->m_pNext = s_releasedInstances.load(std::memory_order_relaxed);
  while (!s_releasedInstances.compare_exchange_weak(slot->m_pNext, slot, std::memory_order_release,
                                                    std::memory_order_relaxed)) {
  }
}

CInstance* CInstance::Alloc(float x, float y, int id, int objectIndex, bool addToObject) {
  // operator new releases the memory itself when the constructor throws.
  return new CInstance(x, y, id, objectIndex, addToObject);
}

namespace {

// Takes the instance out of the room, its object's lists, the collision index and the change
// arrays; each step is skipped when already done, so this can run more than once.
void DetachInstance(CInstance* inst) {
  // The body goes with its instance (its world may already have taken it).
  delete inst->i_pPhysicsObject;
  // Run_Room can be null, and then the room's lists are skipped.
  inst->i_pPhysicsObject = nullptr;
  if (Run_Room != nullptr) Run_Room->RemoveDeadInstance(inst);
  g_InstanceChangeArray.Remove(inst);
  g_InstanceChangeDepth.Remove(inst);
  g_InstanceActivateDeactive.Remove(inst);
  // CollisionRemove runs only while the instance is in the tree or on either link list, so a
  // repeated detach does nothing there.
  if ((inst->i_flags & INSTANCE_FLAG_IN_TREE) != 0 || inst->i_dirtyLink.m_pOwner != nullptr ||
      inst->i_testLink.m_pOwner != nullptr)
    CollisionRemove(inst);
  if (inst->i_pObject != nullptr) {
    inst->i_pObject->RemoveInstance(inst);
    inst->i_pObject = nullptr;
  }
  // After ChangeObjectIndex, the previous object still lists the instance until RelinkObjectTypes
  // runs, so both objects' lists have to be left.
  if (inst->i_pPendingObject != nullptr) {
    inst->i_pPendingObject->RemoveInstance(inst);
    inst->i_pPendingObject = nullptr;
  }
}

// Set while the collector thread deletes an instance of its batch (CInstance::ThreadFree).
thread_local bool t_deletingForCollector = false;

// Takes the instance out of the id map when it is still there under its id.
void RemoveFromIdMap(CInstance* inst) {
  // The entry is removed only while the map still resolves the id to this instance; an entry
  // belonging to another instance with the same id is left alone.
  if (CInstance::ms_ID2Instance.Find(inst->i_id) == inst) CInstance::ms_ID2Instance.Remove(inst->i_id, inst);
}

}  // namespace

// An instance the collector releases on its thread was detached on the main thread (PreFree, in
// the sweep) before the batch was handed over; its destructor then touches nothing but its own
// storage: the room's lists, the change arrays, the id map and the collision index belong to the
// main thread, which may be changing or freeing them (room change, shut-down) at the same time.
CInstance::~CInstance() {
  if (!t_deletingForCollector) {
    DetachInstance(this);
    RemoveFromIdMap(this);
  }
  MemoryManager::Free(i_pPathState);
  i_pPathState = nullptr;
  FreeSkeletonAnimation();
  // The collector slot is released last, after every detach step above.
  GC_ReleaseSlot(this);
}

bool CInstance::Mark4GC(unsigned* bitmap, int bits) {
  // The owning sequence is added as a reference only when the base marking returns true.
  if (!QZObjectBase::Mark4GC(bitmap, bits)) return false;
  if (i_pOwnerSequence != nullptr) AddGCRefObj(i_pOwnerSequence, false);
  return true;
}

void CInstance::PreFree() {
  // This is the main-thread part of a release. Free and the collector's sweep run it before the
  // instance is deleted, whether on this thread (Free) or on the collector's (ThreadFree).
  DetachInstance(this);
  RemoveFromIdMap(this);
  FreeSkeletonAnimation();
  ClearWeakReferences();
}

void CInstance::Free(bool keepMap) {
  // Everything runs on the calling thread. The destructor then repeats DetachInstance and
  // RemoveFromIdMap, which find nothing left to do.
  PreFree();
  FreeVars(this, keepMap, nullptr);
  delete this;
}

void CInstance::ThreadFree(bool keepMap, GCContext* context) {
  // Expects PreFree to have run already. The flag makes the destructor skip the main-thread
  // structures and is reset afterwards, so later deletes on this thread take the full path.
  FreeVars(this, keepMap, context);
  t_deletingForCollector = true;
  delete this;
  t_deletingForCollector = false;
}

// ---- Object ---------------------------------------------------------------------------------------

namespace {

// The solid rule shared by object assignment and change: a solid object's instances are entered;
// others leave the index unless their object takes part in collisions.
void ApplySolid(CInstance* inst, const CObjectKQ* object) {
  // For example, a non-solid object without collision events or a collision-target flag removes
  // its instance from the index, unless g_fast_collision_add_all_objects is set.
  if (object->IsSolid()) {
    inst->i_flags |= INSTANCE_FLAG_SOLID;
    inst->MarkBoxDirty();
    return;
  }
  inst->i_flags &= ~INSTANCE_FLAG_SOLID;
  if ((object->m_objFlags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) == 0 &&
      !g_fast_collision_add_all_objects)
    CollisionRemove(inst);
}

void CopyObjectFlags(CInstance* inst, const CObjectKQ* object) {
  // The object decides whether the instance is visible and has a Draw event.
  RoomWorld_DrawablesChanged();
  if (object->IsVisible()) inst->i_flags |= INSTANCE_FLAG_VISIBLE;
  else inst->i_flags &= ~INSTANCE_FLAG_VISIBLE;
  if (object->IsPersistent()) inst->i_flags |= INSTANCE_FLAG_PERSISTENT;
  else inst->i_flags &= ~INSTANCE_FLAG_PERSISTENT;
}

}  // namespace

void CInstance::SetObjectIndex(int objectIndex, bool addToObject) {
  const int oldIndex = i_objindex;
  // -1 is stored as 0. The old index is passed on so the collision side can move the instance
  // between object indices.
  i_objindex = objectIndex == -1 ? 0 : objectIndex;
  CollisionObjectChanged(this, oldIndex);
  if (i_pObject != nullptr) {
    i_pObject->RemoveInstance(this);
    i_pObject = nullptr;
  }
  CObjectKQ* object = Object_Data(objectIndex);
  // For an index with no object data, the instance keeps no object, and its mask, depth, flags and
  // sprite stay as they were.
  if (object == nullptr) return;
  i_pObject = object;
  if (addToObject) object->AddInstance(this);
  i_maskindex = object->m_maskindex;
  i_depth = static_cast<float>(object->m_depth);
  ApplySolid(this, object);
  CopyObjectFlags(this, object);
  SetSpriteIndex(object->m_spriteindex);
  MarkBoxDirty();
}

void CInstance::ChangeObjectIndex(int objectIndex) {
  // Unlike SetObjectIndex, the old object's lists are not left now. The first previous object is
  // kept in i_pPendingObject (a second change in the same step keeps the original) until
  // RelinkObjectTypes moves the lists.
  g_InstanceChangeArray.AddUnique(this);
  const int oldIndex = i_objindex;
  i_objindex = objectIndex;
  CollisionObjectChanged(this, oldIndex);
  if (i_pPendingObject == nullptr) i_pPendingObject = i_pObject;
  CObjectKQ* object = Object_Data(objectIndex);
  i_pObject = object;
  // With no object data, i_pObject becomes null but the new index, the change-array entry and the
  // pending object remain.
  if (object == nullptr) return;
  i_maskindex = object->m_maskindex;
  // When g_isVesk is set, the depth is kept and the instance is not added to
  // g_InstanceChangeDepth.
  if (!g_isVesk) i_depth = static_cast<float>(object->m_depth);
  ApplySolid(this, object);
  CopyObjectFlags(this, object);
  SetSpriteIndex(object->m_spriteindex);
  if (!g_isVesk) g_InstanceChangeDepth.AddUnique(this);
  MarkBoxDirty();
  RebuildPhysicsBody(this, Run_Room);
}

void CInstance::RelinkObjectTypes() {
  // Instances in the deactivated list are not in their objects' lists, so they are neither removed
  // from the old object nor added to the new one; the pending object is cleared either way.
  const bool listed = (i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST) == 0;
  if (i_pPendingObject != nullptr) {
    if (listed) i_pPendingObject->RemoveInstance(this);
    i_pPendingObject = nullptr;
  }
  if (listed && i_pObject != nullptr) i_pObject->AddInstance(this);
  if (Run_Room != nullptr && !IsDeactivated() && (i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST) == 0) {
    // Removing and then inserting by depth moves the instance to the place its current depth calls
    // for.
    Run_Room->m_Active.Remove(this);
    Run_Room->m_Active.InsertByDepth(this);
  }
}

void CInstance::SetID(int id, bool updateMap) {
  // The old entry is removed under the old id before the new one is added, so the map never holds
  // the instance under both ids.
  if (updateMap) ms_ID2Instance.Remove(i_id, this);
  i_id = id;
  if (updateMap) ms_ID2Instance.Add(id, this);
}

void CInstance::Activate() {
  // The instance is queued only when its list has to change; the flag itself changes at once.
  // Deactivating and then activating in the same step queues it once.
  if ((i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST) != 0) g_InstanceActivateDeactive.AddUnique(this);
  SetDeactivated(false);
}

void CInstance::Deactivate() {
  if ((i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST) == 0) g_InstanceActivateDeactive.AddUnique(this);
  SetDeactivated(true);
}

void CInstance::SetDeactivated(bool deactivated) {
  bool was = IsDeactivated();
  if (deactivated) {
    i_flags |= INSTANCE_FLAG_DEACTIVATED;
  } else {
    // A reactivated instance's collision entry is marked dirty before the flag is cleared. The
    // dirty flags are raised only on an actual change.
    if (was) CollisionMarkDirty(this);
    i_flags &= ~INSTANCE_FLAG_DEACTIVATED;
  }
  if (was != deactivated) {
    RoomWorld_DrawablesChanged();
    g_ActiveListDirty = true;
    g_DeactiveListDirty = true;
  }
}

SPathAndTimelineState* CInstance::PathState() {
  // Allocated on first use, with path and timeline indices of -1 and a timeline speed of 1.
  if (i_pPathState == nullptr) {
    i_pPathState = static_cast<SPathAndTimelineState*>(
        MemoryManager::Alloc(sizeof(SPathAndTimelineState), __FILE__, __LINE__, true));
    i_pPathState->path_index = -1;
    i_pPathState->timeline_index = -1;
    i_pPathState->timeline_speed = 1.0f;
  }
  return i_pPathState;
}

void CInstance::Assign(CInstance* from, bool addToObject) {
  // The id is copied without touching the id map. The flags keep this instance's own
  // array-membership bits, because those bits record this object's place in the change arrays.
  if (i_pObject != nullptr) {
    i_pObject->RemoveInstance(this);
    i_pObject = nullptr;
  }
  i_lastFrameCount = -1.0f;
  i_id = from->i_id;
  i_spriteindex = from->i_spriteindex;
  i_sequencePos = from->i_sequencePos;
  i_sequenceDir = from->i_sequenceDir;
  i_imageindex = from->i_imageindex;
  i_imagespeed = from->i_imagespeed;
  i_imagescalex = from->i_imagescalex;
  i_imagescaley = from->i_imagescaley;
  i_imageangle = from->i_imageangle;
  i_imagealpha = from->i_imagealpha;
  i_imageblend = from->i_imageblend;
  i_maskindex = from->i_maskindex;
  i_depth = from->i_depth;
  i_x = from->i_x;
  i_y = from->i_y;
  i_xstart = from->i_xstart;
  i_ystart = from->i_ystart;
  i_xprevious = from->i_xprevious;
  i_yprevious = from->i_yprevious;
  i_direction = from->i_direction;
  i_speed = from->i_speed;
  i_friction = from->i_friction;
  i_gravitydir = from->i_gravitydir;
  i_gravity = from->i_gravity;
  i_hspeed = from->i_hspeed;
  i_vspeed = from->i_vspeed;
  // A dirty box in the source also marks this instance's collision entry dirty.
  if ((from->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) {
    i_flags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionMarkDirty(this);
  } else {
    i_flags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  }
  i_bbox = from->i_bbox;
  const int oldIndex = i_objindex;
  i_objindex = from->i_objindex;
  CollisionObjectChanged(this, oldIndex);
  i_pObject = from->i_pObject;
  if (addToObject && i_pObject != nullptr) i_pObject->AddInstance(this);
  std::memcpy(i_timer, from->i_timer, sizeof i_timer);
  // Only a source with variables replaces this instance's variables; otherwise this instance's own
  // variables stay.
  if (from->VarCount() != 0) {
    ForgetVars();
    GCContextScope holder(this);
    from->ForEachVar([this](int id, RValue* source) { COPY_RValue(InternalGetQZVar(id), source); });
  }
  // Whether this instance sits in a change array is its own.
  i_flags = (from->i_flags & ~INSTANCE_FLAGS_IN_ARRAYS) | (i_flags & INSTANCE_FLAGS_IN_ARRAYS);
  RoomWorld_DrawablesChanged();
  if (from->i_pPathState != nullptr) {
    *PathState() = *from->i_pPathState;
    // The copied path position is clamped to 0 to 1; for example, 1.3 becomes 1.
    float& position = i_pPathState->path_position;
    position = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
  }
  i_layer = from->i_layer;
  // A skeleton is copied only when the source has one; otherwise this instance keeps its own.
  if (from->i_pSkeleton != nullptr) {
    FreeSkeletonAnimation();
    i_pSkeleton = new CSkeletonInstance(from->i_pSkeleton);
  }
  Collision_ShapeChanged(this);
}

// Does the same detaching as a release, but leaves the id map entry in place.
void CInstance::DisconnectFromLists() { DetachInstance(this); }

void CInstance::Dump(tagIConsole& console) {
  console.Output("i_id                   = %d\n", i_id);
  console.Output("i_spriteindex          = %d(%s)\n", i_spriteindex, Sprite_Name(i_spriteindex));
  console.Output("i_imageindex           = %f\n", i_imageindex);
  console.Output("i_imagespeed           = %f\n", i_imagespeed);
  console.Output("i_imagescalex          = %f\n", i_imagescalex);
  console.Output("i_imagescaley          = %f\n", i_imagescaley);
  console.Output("i_imageangle           = %f\n", i_imageangle);
  console.Output("i_imagealpha           = %f\n", i_imagealpha);
  console.Output("i_imageblend           = %d\n", static_cast<int>(i_imageblend));
  console.Output("i_maskindex            = %d\n", i_maskindex);
  console.Output("i_depth                = %f\n", i_depth);
  console.Output("i_x                    = %f\n", i_x);
  console.Output("i_y                    = %f\n", i_y);
  console.Output("i_xstart               = %f\n", i_xstart);
  console.Output("i_ystart               = %f\n", i_ystart);
  console.Output("i_xprevious            = %f\n", i_xprevious);
  console.Output("i_yprevious            = %f\n", i_yprevious);
  console.Output("i_direction            = %f\n", i_direction);
  console.Output("i_speed                = %f\n", i_speed);
  console.Output("i_friction             = %f\n", i_friction);
  console.Output("i_gravitydir           = %f\n", i_gravitydir);
  console.Output("i_gravity              = %f\n", i_gravity);
  console.Output("i_hspeed               = %f\n", i_hspeed);
  console.Output("i_vspeed               = %f\n", i_vspeed);
  console.Output("i_bbox.left            = %d\n", static_cast<int>(i_bbox.left));
  console.Output("i_bbox.right           = %d\n", static_cast<int>(i_bbox.right));
  console.Output("i_bbox.top             = %d\n", static_cast<int>(i_bbox.top));
  console.Output("i_bbox.bottom          = %d\n", static_cast<int>(i_bbox.bottom));
  console.Output("i_objindex             = %d\n", i_objindex);
  for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) console.Output("i_timer[%d]           = %d\n", i, i_timer[i]);
  ForEachVar([&](int id, RValue* cell) {
    console.Output("%s = ", Code_Variable_Find_Name(nullptr, 0, id));
    OutputValue(&console, cell);
    console.Output("\n");
  });
}

// ---- Table-wide operations ------------------------------------------------------------------------

void MarkInstancesAsDirty(int spriteIndex) {
  // Walks both the active and the deactivated list, so deactivated instances also get their boxes
  // redone.
  if (Run_Room == nullptr) return;
  for (SRoomInstanceList* list : {&Run_Room->m_Active, &Run_Room->m_Deactive}) {
    for (CInstance* inst = list->m_pFirst; inst != nullptr; inst = inst->i_pNext) {
      if (inst->i_spriteindex != spriteIndex) continue;
      inst->MarkBoxDirty();
    }
  }
}

void FINALIZE_Instance_Class() {
  // The instances are collected first and the map is emptied, with its nodes deleted directly,
  // before any instance is deleted. Their destructors therefore find nothing to remove, and the
  // check confirms the count stays 0. The arrays are freed after the instances.
  std::vector<CInstance*> instances;
  for (auto& bucket : CInstance::ms_ID2Instance.m_buckets) {
    for (CInstance::IdNode* n = bucket.m_pFirst; n != nullptr;) {
      CInstance::IdNode* next = n->m_pNext;
      instances.push_back(n->m_pInstance);
      delete n;
      n = next;
    }
    bucket.m_pFirst = bucket.m_pLast = nullptr;
  }
  CInstance::ms_ID2Instance.m_Count = 0;
  for (CInstance* inst : instances) delete inst;
  QZ_INTERNAL_CHECK(CInstance::ms_ID2Instance.m_Count == 0);
  g_InstanceChangeArray.Free();
  g_InstanceChangeDepth.Free();
  g_InstanceActivateDeactive.Free();
}

void Instance_ForgetObjects() {
  // Walks the collector's slot table and clears the object pointers of every instance found there,
  // including those that are not in a room.
  for (int i = 0; i < g_slotObjects.m_capacity; ++i) {
    QZObjectBase* obj = g_slotObjects.m_pItems[i];
    if (obj == nullptr || obj->m_kind != OBJECT_KIND_INSTANCE) continue;
    auto* inst = static_cast<CInstance*>(obj);
    inst->i_pObject = nullptr;
    inst->i_pPendingObject = nullptr;
  }
}

// ---- What the object runtime asks of instances ------------------------------------------------------

namespace {

int SourceGetId(QZObjectBase* instance) { return static_cast<CInstance*>(instance)->i_id; }

QZObjectBase* SourceFindPresent(int id) {
  // Only active instances are returned.
  CInstance* inst = CInstance::ms_ID2Instance.Find(id);
  return (inst != nullptr && inst->IsActive()) ? inst : nullptr;
}

void SourceAddRoomInstances() {
  if (Run_Room == nullptr) return;
  for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext)
    if (inst->IsActive()) WithList_Append(inst);
}

void SourceAddActive(CObjectKQ* object) {
  // Uses the object's recursive instance list.
  for (SInstanceListNode* n = object->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext)
    if (n->m_pInstance->IsActive()) WithList_Append(n->m_pInstance);
}

// Matches the exact object index only, and appends uniquely because the instance may already be in
// the with-list.
void AddFromArray(const SInstanceArray& array, const CObjectKQ* object) {
  for (int i = 0; i < array.m_count; ++i) {
    CInstance* inst = array.m_pItems[i];
    if (inst->IsActive() && inst->i_objindex == object->m_ID) WithList_AppendUnique(inst);
  }
}

void SourceAddChanging(CObjectKQ* object) { AddFromArray(g_InstanceChangeArray, object); }
void SourceAddDeactivating(CObjectKQ* object) { AddFromArray(g_InstanceActivateDeactive, object); }

}  // namespace

// Runs during static initialisation through g_sourceInstalled below.
void Instance_InstallSource() {
  g_InstanceSource = SInstanceSource{SourceGetId,       SourceFindPresent,     SourceAddRoomInstances, SourceAddActive,
                                     SourceAddChanging, SourceAddDeactivating, Object_Data};
}

namespace {
// The object runtime reaches instances through g_InstanceSource; this unit answers from start-up.
[[maybe_unused]] const bool g_sourceInstalled = (Instance_InstallSource(), true);
}  // namespace
