// The collision index of the current room: an R-tree of instance bounding boxes (g_tree) and two
// intrusive instance lists beside it, the dirty list (instances whose box may have changed since
// their entry was made) and the test list (collision participants to test in the next collision
// stage).
//
// An instance is eligible for the tree when it is solid, or its object has collision events or is
// a collision target, or g_fast_collision_add_all_objects is set. Every operation that changes
// what a box depends on marks the instance dirty; UpdateTree re-enters the dirty ones before each
// collision stage and each query, so only moved instances cost tree work. Flag 0x8000 of i_flags
// says the instance has an entry.
//
// A box that is not finite (NaN or infinite edges, e.g. after a script sets x to NaN) is kept out
// of the tree: such an instance collides with nothing found through the tree until its box is
// finite again.
//
// Beside the tree, an object that queries have asked about has a grid of its own instances'
// entries (the object they are an instance of, not its ancestors; see CollisionGrid.h), made from
// the tree on first use and kept in step with it from then on: every entry of the tree is also in
// the grid of its instance's object, when that object has one, with the same rectangle. A query
// about one object family can search only the family's grids; since those meet entries in another
// order than the tree, only answers that do not depend on the order (whether anything is met, or
// the one instance met) come from them. Objects never asked about cost the index nothing more.
//
// Main thread only.
#pragma once

#include "run/RTree.h"
#include "sprite/Sprite.h"

class CInstance;
class CollisionGrid;
struct SInstanceLink;

typedef RTree<CInstance*, float, float, 6, 2> CollisionTree;

// The tree; null until first needed and after CollisionDestroyTree.
extern CollisionTree* g_tree;
// When set, instances of every object stay in the collision index.
extern bool g_fast_collision_add_all_objects;

// Head of an intrusive instance list: linked nodes carry the head as owner and null links at the
// list's ends (an unlinked node is self-linked with no owner); the most recently added is first.
struct SInstanceLinkList {
  SInstanceLink* m_pFirst = nullptr;
  SInstanceLink* m_pLast = nullptr;
};
extern SInstanceLinkList s_dirty_list;
extern SInstanceLinkList s_test_list;

// Unlinks the node if it is in a list, then links it at the list's first end.
void InstanceLinkList_AddFirst(SInstanceLinkList& list, SInstanceLink* link);
// Unlinks the node from whichever list holds it (nothing when none); it becomes self-linked.
void InstanceLinkList_Remove(SInstanceLink* link);
// The instance a test-list or dirty-list node belongs to.
CInstance* InstanceFromTestLink(SInstanceLink* link);
CInstance* InstanceFromDirtyLink(SInstanceLink* link);

// The tree, created (empty, blocks of 1024 nodes) when none exists.
CollisionTree* Collision_GetTree();
// The box with min <= max on each axis.
CollisionTree::Rect Collision_OrderedRect(const tagQZRECT& box);

// A new instance of the room: its box is computed and entered; a collision participant goes on
// the test list.
void CollisionInsert(CInstance* instance);
// The box changed from oldBox: the entry is replaced (eligible instances only).
void CollisionUpdate(CInstance* instance, tagQZRECT& oldBox);
// Takes the instance's entry out of the tree and the instance off both lists.
void CollisionRemove(CInstance* instance);
// Enters an instance that has no entry with its current box (brought up to date when dirty),
// whether or not it is eligible; used when a query makes an object a collision target.
void CollisionAddEntry(CInstance* instance);
void CollisionMarkDirty(CInstance* instance);
void CollisionMarkTest(CInstance* instance);
// Entries are removed at once, so never true.
bool CollisionIsRemoved(CInstance* instance);
// Whether the instance belongs in the index: solid, or its object takes part in collisions.
bool CollisionIsEligible(const CInstance* instance);

// Changes whenever an object becomes a collision target or stops being one, and when the tree is
// emptied at a room change or game end.
int Collision_TargetEpoch();
void Collision_TargetsChanged();

// The grid of the object's own instances' entries, made from the tree when it has none (the tree
// must exist); null for a negative index.
CollisionGrid* Collision_ObjectGrid(int objectIndex);
// The instance's object index changed from oldIndex: its entry moves to the new object's grid.
void CollisionObjectChanged(CInstance* instance, int oldIndex);

// Re-enters every instance of the dirty list (skipping marked and deactivated ones) and empties
// the list.
void UpdateTree();
// A new tree holding the current room's eligible active instances; resetTargets first clears
// every object's collision-target flag.
void RebuildTree(bool resetTargets);
// Destroys the tree (the room's removal pass of many instances does this before deleting them,
// then rebuilds).
void CollisionDestroyTree();
// A new empty tree and both lists emptied (room end, game end and restart).
void CleanCollisions();
