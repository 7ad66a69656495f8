// Collision queries; see CollisionQuery.h.
#include "run/CollisionQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Error.h"
#include "core/InstanceScope.h"
#include "core/InternalCheck.h"
#include "data/DS_List.h"
#include "room/Room.h"
#include "run/CollisionGrid.h"
#include "run/CollisionIndex.h"
#include "run/CollisionView.h"
#include "run/Instance.h"
#include "run/InstanceCollision.h"
#include "run/Object.h"
#include "run/Options.h"
#include "skeleton/SkeletonInstance.h"

namespace {

constexpr int kFirstInstanceId = 100000;

bool Present(const CInstance* inst) { return inst->IsActive(); }

// A target other than all or an id: the instance's object is the target or descends from it.
bool MatchesTarget(const CInstance* inst, int target) {
  if (target == Scope_All) return true;
  if (target >= kFirstInstanceId) return inst->i_id == target;
  if (inst->i_objindex == target) return true;
  return inst->i_pObject != nullptr && inst->i_pObject->IsDecendentOf(target);
}

// The state one index search shares with its visitor.
struct SQuery {
  CInstance* self;
  CDS_List* list;
  CInstance* hit;
  int target;
  float x1, y1, x2, y2;
  bool prec;
  bool notme;
  bool result;  // the empty and free tests: true until the first hit
  int hits = 0;   // hits met without a result list
  int limit = 1;  // the search stops once this many are met
};

// Records a hit: without a result list the first is kept and the search stops at the limit; with
// one every hit is appended.
bool Hit(SQuery* q, CInstance* inst) {
  if (q->list == nullptr) {
    if (q->hits++ == 0) q->hit = inst;
    return q->hits < q->limit;
  }
  Collision_AppendResult(q->list, inst);
  return true;
}

// Skips entries that are not present instances of the target.
bool Candidate(const SQuery* q, CInstance* inst) {
  return inst->m_kind == OBJECT_KIND_INSTANCE && Present(inst) && MatchesTarget(inst, q->target);
}

bool RectangleVisitor(CInstance* inst, void* context) {
  SQuery* q = static_cast<SQuery*>(context);
  if (!Candidate(q, inst) || (q->notme && inst == q->self)) return true;
  if (!inst->Collision_Rectangle(q->x1, q->y1, q->x2, q->y2, q->prec)) return true;
  return Hit(q, inst);
}

bool LineVisitor(CInstance* inst, void* context) {
  SQuery* q = static_cast<SQuery*>(context);
  if (!Candidate(q, inst) || (q->notme && inst == q->self)) return true;
  if (!inst->Collision_Line(q->x1, q->y1, q->x2, q->y2, q->prec)) return true;
  return Hit(q, inst);
}

bool PlaceVisitor(CInstance* inst, void* context) {
  SQuery* q = static_cast<SQuery*>(context);
  if (inst == q->self || CollisionIsRemoved(inst) || !Candidate(q, inst)) return true;
  if (!q->self->Collision_Instance(inst, false)) return true;
  return Hit(q, inst);
}

bool EmptyVisitor(CInstance* inst, void* context) {
  SQuery* q = static_cast<SQuery*>(context);
  if (CollisionIsRemoved(inst) || inst->i_id == q->self->i_id || !Candidate(q, inst)) return true;
  if (!q->self->Collision_Instance(inst, false)) return true;
  q->result = false;
  return false;
}

bool FreeVisitor(CInstance* inst, void* context) {
  SQuery* q = static_cast<SQuery*>(context);
  if (CollisionIsRemoved(inst) || inst->m_kind != OBJECT_KIND_INSTANCE || !Present(inst) || inst->i_id == q->self->i_id)
    return true;
  if ((inst->i_flags & INSTANCE_FLAG_SOLID) == 0 || !q->self->Collision_Instance(inst, false)) return true;
  q->result = false;
  return false;
}

void SearchIndex(const CollisionTree::Rect& rect, CollisionTree::Callback visitor, SQuery* q) {
  int count = 0;
  g_tree->Search(g_tree->Root(), &rect, count, visitor, q);
}

void AddFamily(const CObjectKQ* object, std::vector<int>* members) {
  members->push_back(object->m_ID);
  for (int32_t i = 0; i < object->m_pChildren->m_numBuckets; ++i) {
    const CObjectChildMap::Element& e = object->m_pChildren->m_pBuckets[i];
    if (e.hash != 0 && e.v != nullptr) AddFamily(e.v, members);
  }
}

// An object's family as the child maps give it, worked out once per epoch of the index's targets
// and object count.
struct SFamily {
  int epoch = -1;
  int objects = -1;
  std::vector<int> members;  // the object and its descendants
};
std::vector<SFamily> s_families;

const SFamily& FamilyOf(const CObjectKQ* object) {
  const size_t index = static_cast<size_t>(object->m_ID);
  if (index >= s_families.size()) s_families.resize(index + 1);
  SFamily& family = s_families[index];
  if (family.epoch == Collision_TargetEpoch() && family.objects == g_ObjectNumber) return family;
  family.members.clear();
  AddFamily(object, &family.members);
  family.epoch = Collision_TargetEpoch();
  family.objects = g_ObjectNumber;
  return family;
}

// Searches the target family's own grids in place of the tree. They hold the tree's entries of
// every instance whose object is the target or descends from it, so the visitors meet the same
// hits, in another order. False (nothing searched) when the grids cannot answer: the target is not
// one object, parents changed at run time (the child maps may not follow them yet), or the
// rectangle is not one for a grid.
bool SearchFamily(int target, const CollisionTree::Rect& rect, CollisionTree::Callback visitor, void* context) {
  CollisionGrid::Query query;
  if (target < 0 || target >= kFirstInstanceId || g_ObjectParentsChanged || !CollisionGrid::Prepare(rect, &query))
    return false;
  const CObjectKQ* object = Object_Data(target);
  if (object == nullptr) return false;
  for (int member : FamilyOf(object).members) {
    const CollisionGrid* grid = Collision_ObjectGrid(member);
    if (grid->Count() > 0 && !grid->Visit(query, visitor, context)) break;
  }
  return true;
}

// The extent of a shape (least to greatest) whose test a walk may pass over for an instance whose
// box alone rejects it (Collision_BoxRejects).
struct SExtent {
  float minX, minY, maxX, maxY;
};

uint64_t s_partialWalks = 0;
int s_placements = 0;  // test placements under way (TestPlacement)

// With g_CollisionWalkCheck: the list nodes from `from` up to `to` (exclusive; null: the list's
// end), which a walk by the view passed over, are in the list ahead of `to` and are ones the reject
// passes over. Gives the node after `to`.
SInstanceListNode* CheckPassedOver(SInstanceListNode* from, const SInstanceListNode* to, const SExtent& e) {
  for (; from != to; from = from->m_pNext) {
    QZ_INTERNAL_CHECK(from != nullptr);
    QZ_INTERNAL_CHECK(Collision_BoxRejects(from->m_pInstance, e.minX, e.minY, e.maxX, e.maxY));
  }
  return to != nullptr ? to->m_pNext : nullptr;
}

// How far ahead of a long list walk the instances are fetched: far enough for a fetch to arrive
// before the walk reaches it, near enough not to fetch many an early hit leaves unread.
constexpr int kLookAhead = 4;

SInstanceListNode* NodeAhead(SInstanceListNode* n) {
  for (int i = 0; i < kLookAhead && n != nullptr; ++i) n = n->m_pNext;
  return n;
}

// Whether an instance may have a skeleton to pose, as CInstance::HasSkeletonAnimation answers, for
// a walk over many instances: the instance's skeleton is read only while skeleton states are
// alive, and its sprite only once a sprite was made skeletal, with the last sprite's answer kept
// (a list's instances mostly share one). Refresh after anything that may have run code.
class SkeletonCheck {
 public:
  SkeletonCheck() { Refresh(); }
  void Refresh() {
    m_states = CSkeletonInstance::LiveCount() != 0;
    m_sprites = Collision_SpritesMadeSkeletal() != 0;
    m_known = false;
  }
  bool States() const { return m_states; }
  bool MayPose(const CInstance* inst) {
    if (m_states && inst->i_pSkeleton != nullptr) return true;
    if (!m_sprites) return false;
    if (!m_known || inst->i_spriteindex != m_sprite) {
      const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
      m_sprite = inst->i_spriteindex;
      m_skeletal = sprite != nullptr && sprite->m_spriteType == 2;
      m_known = true;
    }
    return m_skeletal;
  }

 private:
  bool m_states = false, m_sprites = false;
  bool m_known = false, m_skeletal = false;
  int32_t m_sprite = 0;
};

// Starts fetching the fields the box reject reads (flags, box and, while skeleton states are alive,
// the skeleton: cache lines apart).
void PrefetchBoxReject(const CInstance* inst, bool skeletons) {
  __builtin_prefetch(&inst->i_flags);
  __builtin_prefetch(&inst->i_bbox);
  if (skeletons) __builtin_prefetch(&inst->i_pSkeleton);
}

// What a walk's visit to an instance came to: passed over untouched, tested, or the walk's end.
enum class Visited { kPassedOver, kTested, kEnd };

// Walks the object's list by its view (CollisionView.h) for a shape of the extent, calling
// visit(instance) for each instance the list walk would not pass over, in order, until a visit ends
// the walk. False when the view cannot serve, or when a test changed what the view shows: *rest is
// then the node the list walk goes on from. The view is held meanwhile, so that queries the tests
// raise (event code) neither change nor free it.
template <class Visit>
bool WalkView(CObjectKQ* object, const SExtent& e, Visit visit, SInstanceListNode** rest) {
  // An instance at a test place has a box no note says.
  if (s_placements > 0) return false;
  CollisionView* view = CollisionView_For(object);
  const CollisionView::Entry *cell = nullptr, *cellEnd = nullptr;
  if (view == nullptr || !view->CellOf(e.minX, e.minY, e.maxX, e.maxY, &cell, &cellEnd)) return false;
  const CollisionView::Use use(view);
  view->Served();
  ++s_partialWalks;
  const CollisionView::Entry *kept = view->Kept().data(), *keptEnd = kept + view->Kept().size();
  SInstanceListNode* unchecked = object->m_InstancesRecursive.m_pFirst;
  while (kept != keptEnd || cell != cellEnd) {
    const CollisionView::Entry& entry = cell == cellEnd || (kept != keptEnd && kept->key < cell->key) ? *kept++ : *cell++;
    SInstanceListNode* node = view->Node(entry.slot);
    if (g_CollisionWalkCheck) {
      QZ_INTERNAL_CHECK(node->m_pInstance == entry.instance);
      unchecked = CheckPassedOver(unchecked, node, e);
    }
    const Visited visited = visit(entry.instance);
    if (visited == Visited::kEnd) return true;
    if (visited == Visited::kTested && !view->Current()) {
      *rest = node->m_pNext;
      return false;
    }
  }
  if (g_CollisionWalkCheck) CheckPassedOver(unchecked, nullptr, e);
  return true;
}

// Walks the target's instances in list order (the room's active list for all, the object's list
// with descendants for an object, the one instance for an id), skipping instances that are not
// present and, with notme, self; the first that passes the test is returned, or with a list every
// one is appended. With an extent, instances the box reject settles are not tested (the test would
// have failed there and changed nothing), and an object's list may be walked by its view.
template <class Test>
CInstance* WalkTarget(CInstance* self, int target, bool notme, CDS_List* list, Test test,
                      const SExtent* extent = nullptr) {
  CInstance* hit = nullptr;
  // The walk ends at the first hit without a list.
  auto visit = [&](CInstance* inst) {
    if (!Present(inst) || (notme && inst == self)) return Visited::kPassedOver;
    if (extent != nullptr && Collision_BoxRejects(inst, extent->minX, extent->minY, extent->maxX, extent->maxY))
      return Visited::kPassedOver;
    if (!test(inst)) return Visited::kTested;
    if (list == nullptr) {
      hit = inst;
      return Visited::kEnd;
    }
    Collision_AppendResult(list, inst);
    return Visited::kTested;
  };
  if (target == Scope_All) {
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext)
      if (visit(inst) == Visited::kEnd) break;
    return hit;
  }
  if (target >= kFirstInstanceId) {
    if (notme && self != nullptr && self->i_id == target) return nullptr;
    CInstance* inst = CInstance::ms_ID2Instance.Find(target);
    if (inst != nullptr) visit(inst);
    return hit;
  }
  CObjectKQ* object = Object_Data(target);
  if (object == nullptr) return nullptr;
  SInstanceListNode* n = object->m_InstancesRecursive.m_pFirst;
  if (extent == nullptr) {
    for (; n != nullptr; n = n->m_pNext)
      if (visit(n->m_pInstance) == Visited::kEnd) break;
    return hit;
  }
  if (WalkView(object, *extent, visit, &n)) return hit;
  // The list walk without a view, run over every instance of a long list: instances the box reject
  // settles are passed over here, with the extent and margin held across the loop (visit would pass
  // them over too), reading no more of an instance than it must (SkeletonCheck). The margin and the
  // skeleton counts are read again after each visit, whose test may run event code. What the reject
  // reads of the instance kLookAhead nodes on is fetched meanwhile, so that the cache misses of
  // several instances overlap; after a visit, whose event code may have changed the list, the
  // look-ahead starts again from where the walk goes on.
  const SExtent e = *extent;
  float margin = Collision_Margin();
  SkeletonCheck skeletons;
  SInstanceListNode* ahead = NodeAhead(n);
  for (; n != nullptr; n = n->m_pNext) {
    if (ahead != nullptr) {
      PrefetchBoxReject(ahead->m_pInstance, skeletons.States());
      ahead = ahead->m_pNext;
    }
    CInstance* inst = n->m_pInstance;
    if ((inst->i_flags & INSTANCE_FLAG_BBOX_DIRTY) == 0 &&
        Collision_BoxApart(inst->i_bbox, e.minX, e.minY, e.maxX, e.maxY, margin) && !skeletons.MayPose(inst))
      continue;
    if (visit(inst) == Visited::kEnd) break;
    margin = Collision_Margin();
    skeletons.Refresh();
    ahead = NodeAhead(n);
  }
  return hit;
}

// Moves self to a test place and back. While there, self's box is its box at the test place
// (computed without touching its index entry); moving back restores the kept box and list
// membership, so a query leaves no trace on self. Walks trust no view while a placement lasts, so
// self's own moves there and back go uncounted (Collision_QuietShape), unless self is skeletal:
// placing it then poses it, which runs its events.
class TestPlacement {
 public:
  TestPlacement(CInstance* self, float x, float y) : m_self(self), m_quiet(!self->HasSkeletonAnimation()) {
    ++s_placements;
    if ((self->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) self->Compute_BoundingBox(true);
    m_x = self->i_x;
    m_y = self->i_y;
    m_box = self->i_bbox;
    m_flags = self->i_flags & (INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_PRECISE);
    m_wasDirtyListed = self->i_dirtyLink.m_pOwner != nullptr;
    m_wasTestListed = self->i_testLink.m_pOwner != nullptr;
    Quiet(true);
    self->SetPosition(x, y);
    if ((self->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) self->Compute_BoundingBox(false);
    Quiet(false);
  }
  ~TestPlacement() {
    Quiet(true);
    m_self->SetPosition(m_x, m_y);
    m_self->i_bbox = m_box;
    m_self->i_flags = (m_self->i_flags & ~(INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_PRECISE)) | m_flags;
    Quiet(false);
    if (!m_wasDirtyListed) InstanceLinkList_Remove(&m_self->i_dirtyLink);
    if (!m_wasTestListed) InstanceLinkList_Remove(&m_self->i_testLink);
    --s_placements;
  }
  TestPlacement(const TestPlacement&) = delete;
  TestPlacement& operator=(const TestPlacement&) = delete;

 private:
  void Quiet(bool on) {
    if (m_quiet) Collision_QuietShape(on ? m_self : nullptr);
  }

  CInstance* m_self;
  bool m_quiet;
  float m_x, m_y;
  tagQZRECT m_box;
  uint32_t m_flags;
  bool m_wasDirtyListed;
  bool m_wasTestListed;
};

bool RequireInstanceSelf(const CInstance* self) {
  if (Collision_SelfIsInstance(self)) return true;
  QZError("current self is not an instance");
  return false;
}

// Puts an instance into the index for a target query: present, not yet entered.
void EnterForQuery(CInstance* inst) {
  if (Present(inst) && (inst->i_flags & INSTANCE_FLAG_IN_TREE) == 0) CollisionAddEntry(inst);
}

}  // namespace

bool g_CollisionWalkCheck = false;

uint64_t Collision_PartialWalks() { return s_partialWalks; }

bool Collision_SelfIsInstance(const CInstance* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE;
}

void Collision_AppendResult(CDS_List* list, CInstance* instance) {
  RValue v;
  v.v64 = 0;
  v.ptr = instance;
  v.flags = 0;
  v.kind = VALUE_PTR;
  list->Add(&v);
}

int ShouldUseFastCollision(int target, CObjectKQ** object) {
  if (object != nullptr) *object = nullptr;
  if (target >= kFirstInstanceId) return 2;
  if (target == Scope_All) {
    if (g_fast_collision_add_all_objects) return 1;
    g_fast_collision_add_all_objects = true;
    Collision_TargetsChanged();
    Collision_GetTree();
    for (int i = 0; i < g_ObjectHash.m_capacity; ++i) {
      CObjectKQ* o = g_ObjectHash.m_pItems[i];
      if (o == nullptr || (o->m_objFlags & (OBJECT_FLAG_COLLISION_TARGET | OBJECT_FLAG_COLLISION_EVENTS)) != 0) continue;
      o->m_objFlags |= OBJECT_FLAG_COLLISION_TARGET;
      if (o->m_InstancesRecursive.m_Count <= 0 || o->m_Instances.m_Count <= 0) continue;
      for (SInstanceListNode* n = o->m_Instances.m_pFirst; n != nullptr; n = n->m_pNext) {
        CInstance* inst = n->m_pInstance;
        if (Sprite_Data(inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex) != nullptr)
          EnterForQuery(inst);
      }
    }
    return 1;
  }
  CObjectKQ* o = Object_Data(target);
  if (o == nullptr) return -1;
  if (object != nullptr) *object = o;
  const int count = o->m_InstancesRecursive.m_Count;
  if (count <= 0) return -1;
  if (count < Collision_GetTree()->Root()->m_level) return 2;
  if ((o->m_objFlags & (OBJECT_FLAG_COLLISION_TARGET | OBJECT_FLAG_COLLISION_EVENTS)) != 0 ||
      g_fast_collision_add_all_objects)
    return 1;
  o->SetInCollisionRecursive();
  for (SInstanceListNode* n = o->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext) EnterForQuery(n->m_pInstance);
  return 1;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int target, bool prec, bool notme,
                                  CDS_List* list) {
  if (Run_Room == nullptr) return nullptr;
  const SExtent point{x, y, x, y};
  return WalkTarget(
      self, target, notme, list, [&](CInstance* inst) { return inst->Collision_Point(x, y, prec); }, &point);
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                    bool notme, CDS_List* list) {
  if (Run_Room == nullptr) return nullptr;
  // The extent the ellipse test's box reject uses: its rectangle put into order.
  const SExtent box{std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2)};
  return WalkTarget(
      self, target, notme, list, [&](CInstance* inst) { return inst->Collision_Ellipse(x1, y1, x2, y2, prec); }, &box);
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                      bool notme, CDS_List* list) {
  if (Run_Room == nullptr) return nullptr;
  const int use = ShouldUseFastCollision(target, nullptr);
  if (use == -1) return nullptr;
  if (use == 2)
    return WalkTarget(self, target, notme, list,
                      [&](CInstance* inst) { return inst->Collision_Rectangle(x1, y1, x2, y2, prec); });
  UpdateTree();
  SQuery q{self, list, nullptr, target, x1, y1, x2, y2, prec, notme, true};
  SearchIndex(Collision_OrderedRect(tagQZRECT{x1, y1, x2, y2}), RectangleVisitor, &q);
  return q.hit;
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                 bool notme, CDS_List* list) {
  if (Run_Room == nullptr) return nullptr;
  const int use = ShouldUseFastCollision(target, nullptr);
  if (use == -1) return nullptr;
  if (use == 2)
    return WalkTarget(self, target, notme, list,
                      [&](CInstance* inst) { return inst->Collision_Line(x1, y1, x2, y2, prec); });
  UpdateTree();
  SQuery q{self, list, nullptr, target, x1, y1, x2, y2, prec, notme, true};
  CollisionTree::Line line;
  if (x1 < x2) line = CollisionTree::Line{x1, y1, x2 - x1, y2 - y1};
  else line = CollisionTree::Line{x2, y2, x1 - x2, y1 - y2};
  // A NaN end gives no direction to search along; nothing can be met.
  if (!(line.vx >= 0.0f)) return nullptr;
  int count = 0;
  g_tree->SearchLine(g_tree->Root(), &line, count, LineVisitor, &q);
  return q.hit;
}

CInstance* Command_InstancePosition(float x, float y, int target, CDS_List* list) {
  if (Run_Room == nullptr) return nullptr;
  const SExtent point{x, y, x, y};
  return WalkTarget(
      nullptr, target, false, list, [&](CInstance* inst) { return inst->Collision_Point(x, y, true); }, &point);
}

bool Command_ObjectAt(float x, float y, int target) { return Command_InstancePosition(x, y, target, nullptr) != nullptr; }

namespace {

// instance_place, and place_meeting when anyHit is set (only whether something is met matters).
CInstance* PlaceQuery(CInstance* self, int target, CDS_List* list, float x, float y, bool anyHit) {
  if (!RequireInstanceSelf(self)) return nullptr;
  if (Run_Room == nullptr) return nullptr;
  const int use = ShouldUseFastCollision(target, nullptr);
  if (use == -1) return nullptr;
  if (use == 1) {
    UpdateTree();
    TestPlacement place(self, x, y);
    const CollisionTree::Rect rect = Collision_OrderedRect(self->i_bbox);
    if (list == nullptr) {
      // The family's trees answer when at most one instance is met; which of two or more the main
      // tree meets first is known only to it.
      SQuery family{self, nullptr, nullptr, target, 0, 0, 0, 0, false, false, true};
      family.limit = anyHit ? 1 : 2;
      if (SearchFamily(target, rect, PlaceVisitor, &family) && family.hits < 2) return family.hit;
    }
    SQuery q{self, list, nullptr, target, 0, 0, 0, 0, false, false, true};
    SearchIndex(rect, PlaceVisitor, &q);
    return q.hit;
  }
  TestPlacement place(self, x, y);
  return WalkTarget(self, target, false, list, [&](CInstance* inst) { return self->Collision_Instance(inst, true); });
}

}  // namespace

CInstance* Command_InstancePlace(CInstance* self, int target, CDS_List* list, float x, float y) {
  return PlaceQuery(self, target, list, x, y, false);
}

// position_meeting is the yes/no form of instance_position: the walk answers, as it does for
// collision_point. The index would answer from entries that a skeleton's animation leaves behind
// (advancing image_index marks no box out of date), and would pose only the skeletons near the
// point.
bool Command_PositionMeeting(float x, float y, int target) { return Command_ObjectAt(x, y, target); }

bool Command_IsMeeting(CInstance* self, int target, float x, float y) {
  return PlaceQuery(self, target, nullptr, x, y, true) != nullptr;
}

bool Command_IsEmpty(CInstance* self, float x, float y, int target) {
  if (!RequireInstanceSelf(self)) return true;
  if (Run_Room == nullptr) return true;
  const int use = ShouldUseFastCollision(target, nullptr);
  if (use == -1) return true;
  if (use == 1) {
    UpdateTree();
    TestPlacement place(self, x, y);
    SQuery q{self, nullptr, nullptr, target, 0, 0, 0, 0, false, false, true};
    const CollisionTree::Rect rect = Collision_OrderedRect(self->i_bbox);
    if (!SearchFamily(target, rect, EmptyVisitor, &q)) SearchIndex(rect, EmptyVisitor, &q);
    return q.result;
  }
  TestPlacement place(self, x, y);
  return WalkTarget(self, target, false, nullptr,
                    [&](CInstance* inst) { return self->Collision_Instance(inst, true); }) == nullptr;
}

bool Command_IsFree(CInstance* self, float x, float y) {
  if (!RequireInstanceSelf(self)) return true;
  Collision_GetTree();
  UpdateTree();
  TestPlacement place(self, x, y);
  SQuery q{self, nullptr, nullptr, Scope_All, 0, 0, 0, 0, false, false, true};
  SearchIndex(Collision_OrderedRect(self->i_bbox), FreeVisitor, &q);
  return q.result;
}

bool Contact_TestFree(CInstance* self, float x, float y, bool all) {
  return all ? Command_IsEmpty(self, x, y, Scope_All) : Command_IsFree(self, x, y);
}

bool Bounce_Test(CInstance* self, float x, float y, bool all) { return Contact_TestFree(self, x, y, all); }

int Command_InstanceNumber(int target) {
  if (Run_Room == nullptr) return 0;
  int n = 0;
  if (target == Scope_All) {
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext) n += Present(inst);
    return n;
  }
  if (target >= kFirstInstanceId) {
    CInstance* inst = CInstance::ms_ID2Instance.Find(target);
    return inst != nullptr && Present(inst) ? 1 : 0;
  }
  CObjectKQ* object = Object_Data(target);
  if (object == nullptr) return 0;
  for (SInstanceListNode* node = object->m_InstancesRecursive.m_pFirst; node != nullptr; node = node->m_pNext) {
    const CInstance* inst = node->m_pInstance;
    if (Present(inst) && (inst->i_flags & INSTANCE_FLAG_OBJECT_CHANGED) == 0) ++n;
  }
  for (int i = 0; i < g_InstanceChangeArray.m_count; ++i) {
    const CInstance* inst = g_InstanceChangeArray.m_pItems[i];
    if (Present(inst) && inst->i_objindex == target) ++n;
  }
  // An instance activated and changed in the same stage was counted with the changes.
  for (int i = 0; i < g_InstanceActivateDeactive.m_count; ++i) {
    const CInstance* inst = g_InstanceActivateDeactive.m_pItems[i];
    const uint32_t where = inst->i_flags & (INSTANCE_FLAG_IN_DEACTIVE_LIST | INSTANCE_FLAG_OBJECT_CHANGED);
    if (where == INSTANCE_FLAG_IN_DEACTIVE_LIST && Present(inst) && inst->i_objindex == target) ++n;
  }
  return n;
}

namespace {

// The instance of the target whose squared distance beats every earlier one by better().
template <class Better>
CInstance* PickByDistance(float x, float y, int target, float start, Better better) {
  if (Run_Room == nullptr || (target < 0 && target != Scope_All) || target >= kFirstInstanceId) return nullptr;
  CInstance* best = nullptr;
  float bestDistance = start;
  auto consider = [&](CInstance* inst) {
    if (!Present(inst)) return;
    const float dx = inst->i_x - x, dy = inst->i_y - y;
    const float d = dx * dx + dy * dy;
    if (better(d, bestDistance)) {
      bestDistance = d;
      best = inst;
    }
  };
  if (target == Scope_All) {
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext) consider(inst);
    return best;
  }
  CObjectKQ* object = Object_Data(target);
  if (object == nullptr) return nullptr;
  for (SInstanceListNode* n = object->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext) consider(n->m_pInstance);
  return best;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int target) {
  return PickByDistance(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int target) {
  return PickByDistance(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}
