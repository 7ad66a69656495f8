// The collision index: the R-tree's split, removal and segment rules, its agreement with a brute
// force search under churn, and the index's entry and dirty-list bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "run/CollisionGrid.h"
#include "run/CollisionQuery.h"
#include "run/RTree.h"
#include "support/CollisionFixture.h"

namespace {

typedef RTree<int*, float, float, 6, 2> Tree;

Tree::Rect R(float x1, float y1, float x2, float y2) { return Tree::Rect{{x1, y1}, {x2, y2}}; }

bool Collect(int* data, void* context) {
  static_cast<std::set<int*>*>(context)->insert(data);
  return true;
}

std::set<int*> Found(Tree& tree, const Tree::Rect& r) {
  std::set<int*> found;
  int count = 0;
  tree.Search(tree.Root(), &r, count, Collect, &found);
  return found;
}

TEST(RTreeTest, SeventhInsertSplitsTheFullLeafRoot) {
  Tree tree(4);
  int data[7];
  for (int i = 0; i < 6; ++i) tree.Insert(R(i * 10.0f, 0, i * 10.0f + 5, 5), &data[i]);
  ASSERT_EQ(tree.Root()->m_level, 0);
  ASSERT_EQ(tree.Root()->m_count, 6);
  tree.Insert(R(60, 0, 65, 5), &data[6]);
  const Tree::Node* root = tree.Root();
  EXPECT_EQ(root->m_level, 1);
  ASSERT_EQ(root->m_count, 2);
  const int a = root->m_branch[0].m_child->m_count, b = root->m_branch[1].m_child->m_count;
  EXPECT_EQ(a + b, 7);
  EXPECT_GE(a, 2);
  EXPECT_GE(b, 2);
  EXPECT_EQ(Found(tree, R(-100, -100, 100, 100)).size(), 7u);
}

TEST(RTreeTest, RemovalWithAStaleRectangleFindsNothingAndTheCoverFindsIt) {
  Tree tree;
  int data[12];
  for (int i = 0; i < 12; ++i) tree.Insert(R(i * 50.0f, 0, i * 50.0f + 10, 10), &data[i]);
  ASSERT_GT(tree.Root()->m_level, 0);
  EXPECT_TRUE(tree.Remove(R(200, 200, 210, 210), &data[0]));  // not found where it is said to be
  EXPECT_FALSE(tree.Remove(tree.RootCover(), &data[0]));
  std::set<int*> rest;
  for (int i = 1; i < 12; ++i) rest.insert(&data[i]);
  EXPECT_EQ(Found(tree, R(-1000, -1000, 1000, 1000)), rest);
}

TEST(RTreeTest, DissolvedLeafReinsertsItsRemainingEntry) {
  Tree tree;
  int data[7];
  for (int i = 0; i < 7; ++i) tree.Insert(R(i * 100.0f, 0, i * 100.0f + 5, 5), &data[i]);
  ASSERT_EQ(tree.Root()->m_level, 1);
  // Remove from one leaf until it would hold a single branch.
  const Tree::Node* leaf = tree.Root()->m_branch[0].m_child;
  std::vector<int*> inLeaf;
  for (int i = 0; i < leaf->m_count; ++i) inLeaf.push_back(leaf->m_branch[i].m_data);
  for (size_t i = 0; i + 1 < inLeaf.size(); ++i) {
    int* d = inLeaf[i];
    const int index = static_cast<int>(d - data);
    EXPECT_FALSE(tree.Remove(R(index * 100.0f, 0, index * 100.0f + 5, 5), d));
  }
  std::set<int*> expected;
  for (int i = 0; i < 7; ++i) expected.insert(&data[i]);
  for (size_t i = 0; i + 1 < inLeaf.size(); ++i) expected.erase(inLeaf[i]);
  EXPECT_EQ(Found(tree, R(-1000, -1000, 1000, 1000)), expected);
}

TEST(RTreeTest, AgreesWithBruteForceUnderChurn) {
  Tree tree(16);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0, 1000), size(1, 40);
  const int n = 600;
  std::vector<int> data(n);
  std::vector<Tree::Rect> rects(n);
  std::vector<bool> live(n, false);
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < n; ++i) {
      if (live[i] && (rng() % 2) == 0) {
        ASSERT_FALSE(tree.Remove(rects[i], &data[i]));
        live[i] = false;
      } else if (!live[i]) {
        float x = pos(rng), y = pos(rng);
        rects[i] = R(x, y, x + size(rng), y + size(rng));
        tree.Insert(rects[i], &data[i]);
        live[i] = true;
      }
    }
    for (int q = 0; q < 50; ++q) {
      float x = pos(rng), y = pos(rng);
      Tree::Rect query = R(x, y, x + 80, y + 80);
      std::set<int*> expected;
      for (int i = 0; i < n; ++i)
        if (live[i] && Tree::Overlap(&query, &rects[i])) expected.insert(&data[i]);
      ASSERT_EQ(Found(tree, query), expected);
    }
  }
}

TEST(RTreeTest, SegmentOverlapRules) {
  const Tree::Rect box = R(10, 10, 20, 20);
  struct Case {
    Tree::Line line;
    bool meets;
  } cases[] = {
      {{21, 15, 5, 0}, false},   // starts at max x + 1, running right
      {{0, 15, 10, 0}, true},    // ends exactly at min x
      {{0, 15, 9.5f, 0}, false}, // stops short of min x
      {{15, 0, 0, 30}, true},    // vertical through the box
      {{25, 0, 0, 30}, false},   // vertical beside it
      {{0, 0, 30, 30}, true},    // diagonal across
      {{0, 21, 30, 0}, false},   // horizontal at max y + 1
      {{0, 0, 8, 30}, false},    // passes left of the box
  };
  for (const Case& c : cases) EXPECT_EQ(Tree::Overlap(&c.line, &box), c.meets) << c.line.x << "," << c.line.y;
}

class CollisionIndexTest : public CollisionFixture {};

TEST_F(CollisionIndexTest, StaleEntryIsStillRemoved) {
  int wall = Solid("wall", Square(16));
  Link();
  for (int i = 0; i < 20; ++i) Add(wall, i * 40.0f, 0);
  CInstance* w = Add(wall, 100, 100);
  ASSERT_NE(w->i_flags & INSTANCE_FLAG_IN_TREE, 0u);
  ASSERT_GT(g_tree->Root()->m_level, 0);
  // The box moves without the index hearing of it.
  w->i_bbox = tagQZRECT{5000, 5000, 5016, 5016};
  CollisionRemove(w);
  EXPECT_EQ(w->i_flags & INSTANCE_FLAG_IN_TREE, 0u);
  CollisionTree::Rect all{{-1e6f, -1e6f}, {1e6f, 1e6f}};
  int count = 0;
  g_tree->Search(g_tree->Root(), &all, count, nullptr, nullptr);
  EXPECT_EQ(count, 20);
}

TEST_F(CollisionIndexTest, DirtyTwiceIsListedOnceAtTheFirstEnd) {
  int wall = Solid("wall", Square(16));
  Link();
  CInstance* a = Add(wall, 0, 0);
  CInstance* b = Add(wall, 50, 0);
  UpdateTree();
  CollisionMarkDirty(a);
  CollisionMarkDirty(b);
  CollisionMarkDirty(a);
  ASSERT_EQ(s_dirty_list.m_pFirst, &a->i_dirtyLink);
  EXPECT_EQ(s_dirty_list.m_pFirst->m_pNext, &b->i_dirtyLink);
  EXPECT_EQ(s_dirty_list.m_pLast, &b->i_dirtyLink);
  UpdateTree();
  EXPECT_EQ(s_dirty_list.m_pFirst, nullptr);
}

TEST_F(CollisionIndexTest, OnlyEligibleInstancesAreEntered) {
  int sprite = Square(16);
  int wall = Solid("wall", sprite);
  int deco = AddObject("deco", -1, sprite);
  Link();
  CInstance* w = Add(wall, 0, 0);
  CInstance* d = Add(deco, 0, 0);
  EXPECT_NE(w->i_flags & INSTANCE_FLAG_IN_TREE, 0u);
  EXPECT_EQ(d->i_flags & INSTANCE_FLAG_IN_TREE, 0u);
}

TEST_F(CollisionIndexTest, NonFiniteBoxIsKeptOutUntilFiniteAgain) {
  int wall = Solid("wall", Square(16));
  Link();
  CInstance* w = Add(wall, 10, 10);
  CInstance* other = Add(wall, 100, 100);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    w->SetPosition(bad, 10);
    UpdateTree();
    EXPECT_EQ(w->i_flags & INSTANCE_FLAG_IN_TREE, 0u);
    EXPECT_TRUE(Command_IsFree(other, 10, 10));  // the instance with a broken box meets nothing
    w->SetPosition(10, 10);
    UpdateTree();
    EXPECT_NE(w->i_flags & INSTANCE_FLAG_IN_TREE, 0u);
    EXPECT_FALSE(Command_IsFree(other, 10, 10));
  }
}

TEST_F(CollisionIndexTest, RebuildTreeEntersEveryEligibleActiveInstance) {
  int wall = Solid("wall", Square(16));
  Link();
  std::vector<CInstance*> walls;
  for (int i = 0; i < 40; ++i) walls.push_back(Add(wall, i * 20.0f, 0));
  walls[3]->SetDeactivated(true);
  RebuildTree(true);
  CollisionTree::Rect all{{-1e6f, -1e6f}, {1e6f, 1e6f}};
  int count = 0;
  g_tree->Search(g_tree->Root(), &all, count, nullptr, nullptr);
  EXPECT_EQ(count, 39);
  EXPECT_EQ(walls[3]->i_flags & INSTANCE_FLAG_IN_TREE, 0u);
}

// Each object's grid holds exactly the tree's entries of its own instances: made from the tree
// when first asked for, then kept in step as entries move, go, change object and are rebuilt.
TEST_F(CollisionIndexTest, ObjectGridsHoldTheTreeEntriesOfTheirObject) {
  const int sprite = Square(16);
  const int wall = Solid("wall", sprite), crate = Solid("crate", sprite), rock = Solid("rock", sprite);
  Link();
  std::vector<CInstance*> walls;
  for (int i = 0; i < 4; ++i) walls.push_back(Add(wall, i * 100.0f, 0));
  Add(crate, 0, 300);
  auto counts = [&] {
    return std::vector<int>{Collision_ObjectGrid(wall)->Count(), Collision_ObjectGrid(crate)->Count()};
  };
  EXPECT_EQ(counts(), (std::vector<int>{4, 1}));
  walls[0]->SetPosition(5000, 5000);
  UpdateTree();
  EXPECT_TRUE(Command_IsMeeting(walls[1], wall, 5000, 5000));
  CollisionRemove(walls[3]);
  EXPECT_EQ(counts(), (std::vector<int>{3, 1}));
  // To an object with a grid the entry moves; to one without, the grid is made with it.
  walls[1]->ChangeObjectIndex(crate);
  UpdateTree();
  EXPECT_EQ(counts(), (std::vector<int>{2, 2}));
  walls[2]->ChangeObjectIndex(rock);
  UpdateTree();
  EXPECT_EQ(counts(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Collision_ObjectGrid(rock)->Count(), 1);
  // The rebuild enters every active instance again, the one taken out above too.
  RebuildTree(true);
  EXPECT_EQ(counts(), (std::vector<int>{2, 2}));
  EXPECT_EQ(Collision_ObjectGrid(rock)->Count(), 1);
}

}  // namespace
