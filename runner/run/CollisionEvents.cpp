// The collision stage; see CollisionEvents.h.
#include "run/CollisionEvents.h"

#include <cstdlib>

#include "core/InternalCheck.h"
#include "core/Profiler.h"
#include "run/CollisionIndex.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/InstanceCollision.h"
#include "run/Object.h"

// Filled by collisionResult during the search and read by processCollision afterwards, so no event
// runs while the tree is being walked.
SCollisionPairs g_collisionPairs;
int32_t g_collisionPassNumber = 0;
int32_t g_callbacks = 0;
int32_t g_collisions = 0;

namespace {

// Back to the previous position, and to the previous path position when following a path.
void MoveBack(CInstance* inst) {
  inst->SetPosition(inst->i_xprevious, inst->i_yprevious);
  if (inst->i_pPathState != nullptr) inst->i_pPathState->path_position = inst->i_pPathState->path_positionprevious;
}

bool IsSolid(const CInstance* inst) { return (inst->i_flags & INSTANCE_FLAG_SOLID) != 0; }

}  // namespace

void SCollisionPairs::push_back(SCollision pair) {
  if (count == capacity) {
    // Starting from an empty array, the first append makes 64 slots, and the next growth makes
    // 128.
    int32_t grown = 2 * (capacity > 32 ? capacity : 32);
    SCollision* bigger = static_cast<SCollision*>(std::realloc(elements, sizeof(SCollision) * grown));
    QZ_INTERNAL_CHECK(bigger != nullptr);
    elements = bigger;
    capacity = grown;
  }
  elements[count++] = pair;
}

bool collisionResult(CInstance* found, void* context) {
  CInstance* tested = static_cast<CInstance*>(context);
  ++g_callbacks;
  // An instance already tested in this stage reported this pair from its own search with the roles
  // swapped. Skipping it records each pair once.
  if (found == tested || found->i_collisionPass == g_collisionPassNumber) return true;
  const CObjectKQ* to = tested->i_pObject;
  const CObjectKQ* fo = found->i_pObject;
  // A pair is kept when either object has a collision event, looked up with GetEventRecursive, for
  // the other's object index. The events themselves run later in processCollision.
  if ((to == nullptr || to->GetEventRecursive(ev_collision, found->i_objindex) == nullptr) &&
      (fo == nullptr || fo->GetEventRecursive(ev_collision, tested->i_objindex) == nullptr))
    return true;
  g_collisionPairs.push_back(SCollision{tested, found});
  return true;
}

void processCollision(SCollision* pair) {
  CInstance* a = pair->tested;
  CInstance* b = pair->found;
  // The search matched boxes only, so the pair is checked again here. Events of earlier pairs may
  // have moved or deactivated either instance since the search.
  if (!a->Collision_Instance(b, false)) return;
  if (a->IsDeactivated() || b->IsDeactivated()) return;
  ++g_collisions;
  CollisionMarkTest(b);
  if (IsSolid(a) || IsSolid(b)) {
    // Both return to their previous positions before either event runs.
    MoveBack(a);
    MoveBack(b);
  }
  Perform_Event(a, b, ev_collision, b->i_objindex);
  Perform_Event(b, a, ev_collision, a->i_objindex);
  // Solidity is checked again because the events may have changed the flags.
  if (IsSolid(a) || IsSolid(b)) {
    a->Adapt_Path();
    b->Adapt_Path();
    // After Adapt_Path, each moves one step by its current speed. If they then overlap, both are
    // put back again.
    a->SetPosition(a->i_x + a->i_hspeed, a->i_y + a->i_vspeed);
    b->SetPosition(b->i_x + b->i_hspeed, b->i_y + b->i_vspeed);
    if (a->Collision_Instance(b, true)) {
      MoveBack(a);
      MoveBack(b);
    }
  }
}

void HandleCollision() {
  ProfileScope profile(TYPE_ENGINE, ePRF_HandleCollision);
  // Only the count is cleared; the allocated storage is reused.
  g_collisionPairs.count = 0;
  SInstanceLinkList keep;
  if (g_tree != nullptr) {
    UpdateTree();
    for (SInstanceLink* link = s_test_list.m_pFirst; link != nullptr;) {
      // The next link is read before the removal, because removing resets this link.
      SInstanceLink* next = link->m_pNext;
      CInstance* inst = InstanceFromTestLink(link);
      InstanceLinkList_Remove(link);
      link = next;
      // Inactive instances leave the list without being searched.
      if (!inst->IsActive()) continue;
      int count = 0;
      CollisionTree::Rect rect = Collision_OrderedRect(inst->i_bbox);
      g_tree->Search(g_tree->Root(), &rect, count, collisionResult, inst);
      if ((inst->i_flags & INSTANCE_FLAG_PRECISE) != 0) {
        // An animated precise mask changes shape as it animates: test it again next step.
        const CSprite* mask = Collision_MaskSprite(inst);
        if (mask != nullptr && mask->m_numb >= 2) InstanceLinkList_AddFirst(keep, &inst->i_testLink);
      }
      // This is set after the search, so instances tested later in this loop skip this one in
      // collisionResult.
      inst->i_collisionPass = g_collisionPassNumber;
    }
  }
  // A new pass number means this stage's marks never match the next stage.
  ++g_collisionPassNumber;
  g_callbacks = 0;
  g_collisions = 0;
  while (s_test_list.m_pFirst != nullptr) InstanceLinkList_Remove(s_test_list.m_pFirst);
  // Each AddFirst also unlinks from keep, so the loop ends. Taking the last link each time keeps
  // the original order.
  while (keep.m_pFirst != nullptr) {
    SInstanceLink* link = keep.m_pLast;
    InstanceLinkList_AddFirst(s_test_list, link);
  }
  // Pairs are resolved in the order they were found.
  const int32_t n = g_collisionPairs.count;
  for (int32_t i = 0; i < n; ++i) processCollision(&g_collisionPairs.elements[i]);
}
