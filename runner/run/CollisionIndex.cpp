// The collision index: the tree of instance boxes and the dirty and test lists; see
// CollisionIndex.h.
#include "run/CollisionIndex.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "room/Room.h"
#include "run/CollisionGrid.h"
#include "run/CollisionView.h"
#include "run/Instance.h"
#include "run/Object.h"

CollisionTree* g_tree = nullptr;
bool g_fast_collision_add_all_objects = false;
SInstanceLinkList s_dirty_list;
SInstanceLinkList s_test_list;

namespace {

constexpr int kNodeBlockSize = 1024;

// Indexed by object index; grown when an object's first entry is made.
std::vector<CollisionGrid*> s_objectGrids;

int s_targetEpoch = 0;

// CInstance is not standard-layout (it has a vtable), but its link fields sit at fixed offsets
// from the start of the object, which is all container-of needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const size_t kTestLinkOffset = offsetof(CInstance, i_testLink);
const size_t kDirtyLinkOffset = offsetof(CInstance, i_dirtyLink);
#pragma GCC diagnostic pop

bool IsFiniteBox(const tagQZRECT& b) {
  return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}

bool IsParticipant(const CInstance* instance) {
  return instance->i_pObject != nullptr && (instance->i_pObject->m_objFlags & OBJECT_FLAG_COLLISION_EVENTS) != 0;
}

// The object's grid when it has one.
CollisionGrid* ExistingGrid(int objectIndex) {
  if (objectIndex < 0 || static_cast<size_t>(objectIndex) >= s_objectGrids.size()) return nullptr;
  return s_objectGrids[static_cast<size_t>(objectIndex)];
}

void DropGrid(int objectIndex) {
  if (CollisionGrid* grid = ExistingGrid(objectIndex)) {
    delete grid;
    s_objectGrids[static_cast<size_t>(objectIndex)] = nullptr;
  }
}

// Removes the instance's entry, first where oldBox says it is, then, when the entry was made with
// another box, wherever it is (the root's cover meets every entry); and its entry in its object's
// grid likewise.
void RemoveEntry(CInstance* instance, const tagQZRECT& oldBox) {
  instance->i_flags &= ~INSTANCE_FLAG_IN_TREE;
  if (g_tree == nullptr) return;
  CollisionTree::Rect rect = Collision_OrderedRect(oldBox);
  const bool finite = IsFiniteBox(oldBox);
  if (CollisionGrid* own = ExistingGrid(instance->i_objindex)) own->Remove(instance, finite ? &rect : nullptr, nullptr);
  if (finite && !g_tree->Remove(rect, instance)) return;
  rect = g_tree->RootCover();
  g_tree->Remove(rect, instance);
}

void InsertEntry(CInstance* instance) {
  if (!IsFiniteBox(instance->i_bbox)) return;
  const CollisionTree::Rect rect = Collision_OrderedRect(instance->i_bbox);
  Collision_GetTree()->Insert(rect, instance);
  if (CollisionGrid* own = ExistingGrid(instance->i_objindex)) own->Insert(rect, instance);
  instance->i_flags |= INSTANCE_FLAG_IN_TREE;
}

void EmptyList(SInstanceLinkList& list) {
  while (list.m_pFirst != nullptr) InstanceLinkList_Remove(list.m_pFirst);
}

}  // namespace

// ---- Lists ------------------------------------------------------------------------------------

void InstanceLinkList_Remove(SInstanceLink* link) {
  SInstanceLinkList* list = static_cast<SInstanceLinkList*>(link->m_pOwner);
  if (list == nullptr) return;
  SInstanceLink* prev = link->m_pPrev;
  SInstanceLink* next = link->m_pNext;
  if (prev != nullptr) prev->m_pNext = next;
  else list->m_pFirst = next;
  if (next != nullptr) next->m_pPrev = prev;
  else list->m_pLast = prev;
  link->Reset();
}

void InstanceLinkList_AddFirst(SInstanceLinkList& list, SInstanceLink* link) {
  InstanceLinkList_Remove(link);
  link->m_pOwner = &list;
  link->m_pPrev = nullptr;
  link->m_pNext = list.m_pFirst;
  if (list.m_pFirst != nullptr) list.m_pFirst->m_pPrev = link;
  else list.m_pLast = link;
  list.m_pFirst = link;
}

CInstance* InstanceFromTestLink(SInstanceLink* link) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - kTestLinkOffset);
}

CInstance* InstanceFromDirtyLink(SInstanceLink* link) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - kDirtyLinkOffset);
}

// ---- Entries ----------------------------------------------------------------------------------

CollisionTree* Collision_GetTree() {
  if (g_tree == nullptr) g_tree = new CollisionTree(kNodeBlockSize);
  return g_tree;
}

CollisionTree::Rect Collision_OrderedRect(const tagQZRECT& box) {
  CollisionTree::Rect r;
  r.m_min[0] = std::fmin(box.left, box.right);
  r.m_max[0] = std::fmax(box.left, box.right);
  r.m_min[1] = std::fmin(box.top, box.bottom);
  r.m_max[1] = std::fmax(box.top, box.bottom);
  return r;
}

bool CollisionIsEligible(const CInstance* instance) {
  if ((instance->i_flags & INSTANCE_FLAG_SOLID) != 0 || g_fast_collision_add_all_objects) return true;
  const CObjectKQ* object = instance->i_pObject;
  return object != nullptr && (object->m_objFlags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) != 0;
}

void CollisionInsert(CInstance* instance) {
  Collision_GetTree();
  instance->Compute_BoundingBox(true);
  if (IsParticipant(instance)) InstanceLinkList_AddFirst(s_test_list, &instance->i_testLink);
}

void CollisionUpdate(CInstance* instance, tagQZRECT& oldBox) {
  const bool inTree = (instance->i_flags & INSTANCE_FLAG_IN_TREE) != 0;
  if (!inTree && !instance->IsActive()) return;
  if (!CollisionIsEligible(instance)) return;
  Collision_GetTree();
  if (inTree) RemoveEntry(instance, oldBox);
  InsertEntry(instance);
  // The entry matches the box now: the next UpdateTree has nothing left to do for it.
  InstanceLinkList_Remove(&instance->i_dirtyLink);
}

void CollisionRemove(CInstance* instance) {
  if ((instance->i_flags & INSTANCE_FLAG_IN_TREE) != 0) RemoveEntry(instance, instance->i_bbox);
  InstanceLinkList_Remove(&instance->i_dirtyLink);
  InstanceLinkList_Remove(&instance->i_testLink);
}

void CollisionAddEntry(CInstance* instance) {
  if ((instance->i_flags & INSTANCE_FLAG_IN_TREE) != 0) return;
  if ((instance->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) instance->Compute_BoundingBox(false);
  InsertEntry(instance);
}

void CollisionMarkDirty(CInstance* instance) {
  const CObjectKQ* object = instance->i_pObject;
  if (object == nullptr) return;
  const bool participant = (object->m_objFlags & OBJECT_FLAG_COLLISION_EVENTS) != 0;
  if ((instance->i_flags & INSTANCE_FLAG_SOLID) == 0 && !participant &&
      (object->m_objFlags & OBJECT_FLAG_COLLISION_TARGET) == 0)
    return;
  InstanceLinkList_AddFirst(s_dirty_list, &instance->i_dirtyLink);
  if (participant) InstanceLinkList_AddFirst(s_test_list, &instance->i_testLink);
}

void CollisionMarkTest(CInstance* instance) {
  if (IsParticipant(instance)) InstanceLinkList_AddFirst(s_test_list, &instance->i_testLink);
}

bool CollisionIsRemoved(CInstance* /*instance*/) { return false; }

int Collision_TargetEpoch() { return s_targetEpoch; }

void Collision_TargetsChanged() { ++s_targetEpoch; }

// ---- Whole-index operations -------------------------------------------------------------------

void UpdateTree() {
  // Skeleton animations compute their boxes from their pose (Compute_BoundingBox), or from the
  // mask sprite when the pose has no bounding polygons.
  while (s_dirty_list.m_pFirst != nullptr) {
    SInstanceLink* link = s_dirty_list.m_pFirst;
    CInstance* instance = InstanceFromDirtyLink(link);
    InstanceLinkList_Remove(link);
    if (instance->IsActive()) instance->Compute_BoundingBox(true);
  }
}

CollisionGrid* Collision_ObjectGrid(int objectIndex) {
  if (objectIndex < 0) return nullptr;
  if (CollisionGrid* grid = ExistingGrid(objectIndex)) return grid;
  const size_t index = static_cast<size_t>(objectIndex);
  if (index >= s_objectGrids.size()) s_objectGrids.resize(index + 1, nullptr);
  CollisionGrid* grid = new CollisionGrid();
  s_objectGrids[index] = grid;
  auto file = [&](const CollisionTree::Rect& rect, CInstance* instance) {
    if (instance->i_objindex == objectIndex) grid->Insert(rect, instance);
  };
  const CollisionTree* tree = Collision_GetTree();
  tree->ForEachEntry(tree->Root(), file);
  return grid;
}

void CollisionObjectChanged(CInstance* instance, int oldIndex) {
  if ((instance->i_flags & INSTANCE_FLAG_IN_TREE) == 0 || oldIndex == instance->i_objindex || g_tree == nullptr) return;
  CollisionGrid* old = ExistingGrid(oldIndex);
  CollisionTree::Rect rect;
  if (old != nullptr && old->Remove(instance, nullptr, &rect)) {
    if (CollisionGrid* own = ExistingGrid(instance->i_objindex)) own->Insert(rect, instance);
    return;
  }
  // The entry's rectangle is known only to the tree: the new object's grid is made afresh when
  // next asked for.
  DropGrid(instance->i_objindex);
}

void CollisionDestroyTree() {
  delete g_tree;
  g_tree = nullptr;
  for (CollisionGrid*& grid : s_objectGrids) {
    delete grid;
    grid = nullptr;
  }
}

void RebuildTree(bool resetTargets) {
  CollisionDestroyTree();
  Collision_GetTree();
  if (Run_Room == nullptr) return;
  if (resetTargets) {
    Collision_TargetsChanged();
    for (int i = 0; i < g_ObjectHash.m_capacity; ++i)
      if (CObjectKQ* object = g_ObjectHash.m_pItems[i]) object->m_objFlags &= ~OBJECT_FLAG_COLLISION_TARGET;
  }
  for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext) {
    inst->i_flags &= ~INSTANCE_FLAG_IN_TREE;
    inst->MarkBoxDirty();
    if (inst->IsActive()) inst->Compute_BoundingBox(true);
  }
  for (CInstance* inst = Run_Room->m_Deactive.m_pFirst; inst != nullptr; inst = inst->i_pNext)
    inst->i_flags &= ~INSTANCE_FLAG_IN_TREE;
}

void CleanCollisions() {
  // Instances may still say they have an entry in the tree that is dropped here.
  Collision_TargetsChanged();
  CollisionView_DropAll();
  CollisionDestroyTree();
  Collision_GetTree();
  EmptyList(s_dirty_list);
  EmptyList(s_test_list);
}
