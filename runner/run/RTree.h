// RTree: the two-dimensional R-tree behind the collision index (quadratic split, Guttman).
//
// Entries are rectangles with a data pointer; leaves (level 0) hold entries, internal nodes hold
// child nodes one level down. Nodes come from a pool of blocks (blockSize nodes each) and go back
// to a free list when released; the blocks are returned only when the tree is destroyed, so an
// insertion or removal never allocates beyond a new block now and then.
//
// The tree checks its invariants with internal checks (a failure stops the process). A rectangle
// holding NaN breaks the area invariant; callers keep such rectangles out. Not thread-safe.
#pragma once

#include <cstdlib>
#include <cstring>

#include "core/InternalCheck.h"

template <class DATATYPE, class ELEMTYPE, class ELEMTYPEREAL, int TMAXNODES, int TMINNODES>
class RTree {
 public:
  static constexpr int MAXNODES = TMAXNODES;
  static constexpr int MINNODES = TMINNODES;

  struct Rect {
    ELEMTYPE m_min[2];
    ELEMTYPE m_max[2];
  };
  struct Node;
  struct Branch {
    Rect m_rect;
    Node* m_child;
    DATATYPE m_data;
  };
  struct Node {
    int m_count;
    int m_level;  // 0 for leaves; -1 while the node is not in use
    Branch m_branch[MAXNODES];
    bool IsInternalNode() const { return m_level > 0; }
    bool IsLeaf() const { return m_level == 0; }
  };
  // A segment from (x, y) to (x + vx, y + ey); vx is never negative.
  struct Line {
    ELEMTYPE x;
    ELEMTYPE y;
    ELEMTYPE vx;
    ELEMTYPE ey;
  };
  // The working set of one split: the full node's branches plus the new one.
  struct PartitionVars {
    int m_partition[MAXNODES + 1];
    int m_total;
    int m_minFill;
    int m_count[2];
    Rect m_cover[2];
    ELEMTYPEREAL m_area[2];
    Branch m_branchBuf[MAXNODES + 1];
    int m_branchCount;
    Rect m_coverSplit;
    ELEMTYPEREAL m_coverSplitArea;
  };
  // A visitor: true to go on, false to stop the search.
  typedef bool (*Callback)(DATATYPE data, void* context);

  explicit RTree(int blockSize = 1024) : m_blockSize(blockSize) {
    m_root = AllocNode();
    m_root->m_level = 0;
  }
  ~RTree() {
    for (int i = 0; i < m_blockCount; ++i) std::free(m_blocks[i]);
    std::free(m_blocks);
  }
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  Node* Root() const { return m_root; }
  Node** RootRef() { return &m_root; }

  // Adds an entry at level 0.
  void Insert(const Rect& rect, DATATYPE data) {
    Branch branch;
    branch.m_rect = rect;
    branch.m_child = nullptr;
    branch.m_data = data;
    InsertRect(branch, &m_root, 0);
  }
  // Removes the entry whose data is data, looking only where rect overlaps; false when it was
  // removed, true when it was not found.
  bool Remove(const Rect& rect, DATATYPE data) { return RemoveRect(&rect, data, &m_root); }

  // The cover of the whole tree (an empty root gives a zero rectangle).
  Rect RootCover() const {
    if (m_root->m_count == 0) return Rect{{0, 0}, {0, 0}};
    return NodeCover(m_root);
  }

  // Searches return false when a visitor stopped them; count grows once per entry met, before
  // its visitor runs. A null callback only counts.
  bool Search(Node* node, const Rect* rect, int& count, Callback callback, void* context) const {
    QZ_INTERNAL_CHECK(node);
    QZ_INTERNAL_CHECK(node->m_level >= 0);
    QZ_INTERNAL_CHECK(rect);
    if (node->IsInternalNode()) {
      for (int i = 0; i < node->m_count; ++i)
        if (Overlap(rect, &node->m_branch[i].m_rect) && !Search(node->m_branch[i].m_child, rect, count, callback, context))
          return false;
    } else {
      for (int i = 0; i < node->m_count; ++i) {
        if (!Overlap(rect, &node->m_branch[i].m_rect)) continue;
        ++count;
        if (callback != nullptr && !callback(node->m_branch[i].m_data, context)) return false;
      }
    }
    return true;
  }
  bool SearchLine(Node* node, const Line* line, int& count, Callback callback, void* context) const {
    QZ_INTERNAL_CHECK(node);
    QZ_INTERNAL_CHECK(node->m_level >= 0);
    QZ_INTERNAL_CHECK(line);
    if (node->IsInternalNode()) {
      for (int i = 0; i < node->m_count; ++i)
        if (Overlap(line, &node->m_branch[i].m_rect) &&
            !SearchLine(node->m_branch[i].m_child, line, count, callback, context))
          return false;
    } else {
      for (int i = 0; i < node->m_count; ++i) {
        if (!Overlap(line, &node->m_branch[i].m_rect)) continue;
        ++count;
        if (callback != nullptr && !callback(node->m_branch[i].m_data, context)) return false;
      }
    }
    return true;
  }

  // Calls f(rect, data) for every entry.
  template <class F>
  void ForEachEntry(const Node* node, F& f) const {
    for (int i = 0; i < node->m_count; ++i) {
      if (node->IsInternalNode()) ForEachEntry(node->m_branch[i].m_child, f);
      else f(node->m_branch[i].m_rect, node->m_branch[i].m_data);
    }
  }

  // Closed overlap of two rectangles.
  static bool Overlap(const Rect* a, const Rect* b) {
    return a->m_min[0] <= b->m_max[0] && b->m_min[0] <= a->m_max[0] && a->m_min[1] <= b->m_max[1] &&
           b->m_min[1] <= a->m_max[1];
  }
  // Whether the segment meets the rectangle widened by 1 at its max edges (pixel-inclusive).
  static bool Overlap(const Line* line, const Rect* rect) {
    QZ_INTERNAL_CHECK(line->vx >= 0);
    const ELEMTYPE x0 = line->x;
    const ELEMTYPE x1 = line->x + line->vx;
    const ELEMTYPE y0 = line->y;
    const ELEMTYPE y1 = line->y + line->ey;
    const ELEMTYPE ylo = y0 < y1 ? y0 : y1;
    const ELEMTYPE yhi = y0 < y1 ? y1 : y0;
    if (x0 >= rect->m_max[0] + 1 || rect->m_min[0] > x1 || ylo >= rect->m_max[1] + 1 || rect->m_min[1] > yhi)
      return false;
    const ELEMTYPE ya = x0 >= rect->m_min[0] ? y0 : y0 + (y1 - y0) * (rect->m_min[0] - x0) / line->vx;
    const ELEMTYPE xs = x0 > rect->m_min[0] ? x0 : rect->m_min[0];
    const ELEMTYPE yb = rect->m_max[0] >= x1 ? y1 : y1 + (y1 - ya) * (rect->m_max[0] - x1) / (x1 - xs);
    if (ya < rect->m_min[1] && yb < rect->m_min[1]) return false;
    if (ya >= rect->m_max[1] + 1 && yb >= rect->m_max[1] + 1) return false;
    return true;
  }

  // ---- Internals, public for the index's tests --------------------------------------------

  // Inserts the branch at the level; true when the root split (the root grew a level).
  bool InsertRect(const Branch& branch, Node** root, int level) {
    QZ_INTERNAL_CHECK(root && *root);
    QZ_INTERNAL_CHECK(level >= 0 && level <= (*root)->m_level);
    Node* newNode = nullptr;
    if (!InsertRectRec(branch, *root, &newNode, level)) return false;
    Node* newRoot = AllocNode();
    newRoot->m_level = (*root)->m_level + 1;
    Branch b;
    b.m_rect = NodeCover(*root);
    b.m_child = *root;
    b.m_data = DATATYPE();
    AddBranch(&b, newRoot, nullptr);
    b.m_rect = NodeCover(newNode);
    b.m_child = newNode;
    AddBranch(&b, newRoot, nullptr);
    *root = newRoot;
    return true;
  }

  bool RemoveRect(const Rect* rect, DATATYPE data, Node** root) {
    QZ_INTERNAL_CHECK(rect && root);
    QZ_INTERNAL_CHECK(*root);
    // At most one node per level is dissolved, so the re-insert list is bounded by the height.
    Node* reinsert[64];
    int reinsertCount = 0;
    if (RemoveRectRec(rect, data, *root, reinsert, reinsertCount)) return true;
    for (int n = 0; n < reinsertCount; ++n) {
      Node* tempNode = reinsert[n];
      QZ_INTERNAL_CHECK(tempNode);
      for (int i = 0; i < tempNode->m_count; ++i) InsertRect(tempNode->m_branch[i], root, tempNode->m_level);
      FreeNode(tempNode);
    }
    if ((*root)->m_count == 1 && (*root)->IsInternalNode()) {
      Node* tempNode = (*root)->m_branch[0].m_child;
      QZ_INTERNAL_CHECK(tempNode);
      FreeNode(*root);
      *root = tempNode;
    }
    return false;
  }

  static Rect CombineRect(const Rect* a, const Rect* b) {
    QZ_INTERNAL_CHECK(a && b);
    Rect r;
    for (int k = 0; k < 2; ++k) {
      r.m_min[k] = a->m_min[k] < b->m_min[k] ? a->m_min[k] : b->m_min[k];
      r.m_max[k] = a->m_max[k] > b->m_max[k] ? a->m_max[k] : b->m_max[k];
    }
    return r;
  }
  static ELEMTYPEREAL CalcRectVolume(const Rect* rect) {
    QZ_INTERNAL_CHECK(rect);
    ELEMTYPEREAL volume = static_cast<ELEMTYPEREAL>(rect->m_max[0] - rect->m_min[0]) *
                          static_cast<ELEMTYPEREAL>(rect->m_max[1] - rect->m_min[1]);
    QZ_INTERNAL_CHECK(volume >= (ELEMTYPEREAL)0);
    return volume;
  }
  static Rect NodeCover(const Node* node) {
    QZ_INTERNAL_CHECK(node);
    Rect r = node->m_branch[0].m_rect;
    for (int i = 1; i < node->m_count; ++i) r = CombineRect(&r, &node->m_branch[i].m_rect);
    return r;
  }

  // Pool statistics for tests: nodes handed out and not released.
  int NodesInUse() const { return m_handedOut - m_freeCount; }

 private:
  Node* AllocNode() {
    Node* node;
    if (m_freeList != nullptr) {
      node = m_freeList;
      m_freeList = node->m_branch[0].m_child;
      --m_freeCount;
    } else {
      if (m_blockCount == 0 || m_usedInBlock == m_blockSize) {
        if (m_blockCount == m_blockCapacity) {
          m_blockCapacity = m_blockCapacity == 0 ? 8 : m_blockCapacity * 2;
          m_blocks = static_cast<Node**>(std::realloc(m_blocks, sizeof(Node*) * m_blockCapacity));
          QZ_INTERNAL_CHECK(m_blocks != nullptr);
        }
        m_blocks[m_blockCount] = static_cast<Node*>(std::malloc(sizeof(Node) * m_blockSize));
        QZ_INTERNAL_CHECK(m_blocks[m_blockCount] != nullptr);
        ++m_blockCount;
        m_usedInBlock = 0;
      }
      node = &m_blocks[m_blockCount - 1][m_usedInBlock++];
      ++m_handedOut;
    }
    node->m_count = 0;
    node->m_level = -1;
    return node;
  }
  void FreeNode(Node* node) {
    QZ_INTERNAL_CHECK(node);
    node->m_count = 0;
    node->m_level = -1;
    node->m_branch[0].m_child = m_freeList;
    m_freeList = node;
    ++m_freeCount;
  }

  bool InsertRectRec(const Branch& branch, Node* node, Node** newNode, int level) {
    QZ_INTERNAL_CHECK(node && newNode);
    QZ_INTERNAL_CHECK(level >= 0 && level <= node->m_level);
    if (node->m_level > level) {
      Node* otherNode = nullptr;
      int index = PickBranch(&branch.m_rect, node);
      bool childWasSplit = InsertRectRec(branch, node->m_branch[index].m_child, &otherNode, level);
      if (!childWasSplit) {
        node->m_branch[index].m_rect = CombineRect(&branch.m_rect, &node->m_branch[index].m_rect);
        return false;
      }
      node->m_branch[index].m_rect = NodeCover(node->m_branch[index].m_child);
      Branch b;
      b.m_child = otherNode;
      b.m_rect = NodeCover(otherNode);
      b.m_data = DATATYPE();
      return AddBranch(&b, node, newNode);
    }
    return AddBranch(&branch, node, newNode);
  }

  // Appends the branch; when the node is full, splits it and returns true.
  bool AddBranch(const Branch* branch, Node* node, Node** newNode) {
    QZ_INTERNAL_CHECK(branch);
    QZ_INTERNAL_CHECK(node);
    if (node->m_count < MAXNODES) {
      node->m_branch[node->m_count++] = *branch;
      return false;
    }
    QZ_INTERNAL_CHECK(newNode);
    SplitNode(node, branch, newNode);
    return true;
  }
  void DisconnectBranch(Node* node, int index) {
    QZ_INTERNAL_CHECK(node && (index >= 0) && (index < MAXNODES));
    QZ_INTERNAL_CHECK(node->m_count > 0);
    node->m_branch[index] = node->m_branch[node->m_count - 1];
    --node->m_count;
  }
  // The branch needing the least enlargement; ties to the smaller area, then the earlier one.
  int PickBranch(const Rect* rect, Node* node) const {
    QZ_INTERNAL_CHECK(rect && node);
    bool firstTime = true;
    ELEMTYPEREAL bestIncr = 0, bestArea = 0;
    int best = 0;
    for (int i = 0; i < node->m_count; ++i) {
      const Rect* cur = &node->m_branch[i].m_rect;
      ELEMTYPEREAL area = CalcRectVolume(cur);
      Rect combined = CombineRect(rect, cur);
      ELEMTYPEREAL increase = CalcRectVolume(&combined) - area;
      if (firstTime || increase < bestIncr || (increase == bestIncr && area < bestArea)) {
        best = i;
        bestArea = area;
        bestIncr = increase;
        firstTime = false;
      }
    }
    return best;
  }

  void SplitNode(Node* node, const Branch* branch, Node** newNode) {
    QZ_INTERNAL_CHECK(node);
    QZ_INTERNAL_CHECK(branch);
    PartitionVars parVars;
    int level = node->m_level;
    GetBranches(node, branch, &parVars);
    ChoosePartition(&parVars, MINNODES);
    *newNode = AllocNode();
    (*newNode)->m_level = node->m_level = level;
    LoadNodes(node, *newNode, &parVars);
    QZ_INTERNAL_CHECK((node->m_count + (*newNode)->m_count) == parVars.m_total);
  }
  void GetBranches(Node* node, const Branch* branch, PartitionVars* parVars) {
    QZ_INTERNAL_CHECK(node);
    QZ_INTERNAL_CHECK(branch);
    QZ_INTERNAL_CHECK(node->m_count == MAXNODES);
    for (int i = 0; i < MAXNODES; ++i) parVars->m_branchBuf[i] = node->m_branch[i];
    parVars->m_branchBuf[MAXNODES] = *branch;
    parVars->m_branchCount = MAXNODES + 1;
    parVars->m_coverSplit = parVars->m_branchBuf[0].m_rect;
    for (int i = 1; i < MAXNODES + 1; ++i)
      parVars->m_coverSplit = CombineRect(&parVars->m_coverSplit, &parVars->m_branchBuf[i].m_rect);
    parVars->m_coverSplitArea = CalcRectVolume(&parVars->m_coverSplit);
  }
  void ChoosePartition(PartitionVars* parVars, int minFill) {
    QZ_INTERNAL_CHECK(parVars);
    InitParVars(parVars, parVars->m_branchCount, minFill);
    PickSeeds(parVars);
    const int total = parVars->m_total;
    while ((parVars->m_count[0] + parVars->m_count[1]) < total && parVars->m_count[0] < total - minFill &&
           parVars->m_count[1] < total - minFill) {
      ELEMTYPEREAL biggestDiff = -1;
      int chosen = 0, betterGroup = 0;
      for (int index = 0; index < total; ++index) {
        if (parVars->m_partition[index] != -1) continue;
        const Rect* cur = &parVars->m_branchBuf[index].m_rect;
        Rect rect0 = CombineRect(cur, &parVars->m_cover[0]);
        Rect rect1 = CombineRect(cur, &parVars->m_cover[1]);
        ELEMTYPEREAL growth0 = CalcRectVolume(&rect0) - parVars->m_area[0];
        ELEMTYPEREAL growth1 = CalcRectVolume(&rect1) - parVars->m_area[1];
        ELEMTYPEREAL diff = growth1 - growth0;
        int group = 0;
        if (diff < 0) {
          group = 1;
          diff = -diff;
        }
        if (diff > biggestDiff) {
          biggestDiff = diff;
          chosen = index;
          betterGroup = group;
        } else if (diff == biggestDiff && parVars->m_count[group] < parVars->m_count[betterGroup]) {
          chosen = index;
          betterGroup = group;
        }
      }
      Classify(chosen, betterGroup, parVars);
    }
    if ((parVars->m_count[0] + parVars->m_count[1]) < total) {
      int group = parVars->m_count[0] >= total - minFill ? 1 : 0;
      for (int index = 0; index < total; ++index)
        if (parVars->m_partition[index] == -1) Classify(index, group, parVars);
    }
    QZ_INTERNAL_CHECK((parVars->m_count[0] + parVars->m_count[1]) == parVars->m_total);
    QZ_INTERNAL_CHECK((parVars->m_count[0] >= parVars->m_minFill) && (parVars->m_count[1] >= parVars->m_minFill));
  }
  void InitParVars(PartitionVars* parVars, int maxRects, int minFill) {
    QZ_INTERNAL_CHECK(parVars);
    parVars->m_count[0] = parVars->m_count[1] = 0;
    parVars->m_area[0] = parVars->m_area[1] = 0;
    parVars->m_total = maxRects;
    parVars->m_minFill = minFill;
    for (int i = 0; i < maxRects; ++i) parVars->m_partition[i] = -1;
  }
  void PickSeeds(PartitionVars* parVars) {
    ELEMTYPEREAL area[MAXNODES + 1];
    for (int i = 0; i < parVars->m_total; ++i) area[i] = CalcRectVolume(&parVars->m_branchBuf[i].m_rect);
    ELEMTYPEREAL worst = -parVars->m_coverSplitArea - 1;
    int seed0 = 0, seed1 = 1;
    for (int a = 0; a < parVars->m_total - 1; ++a) {
      for (int b = a + 1; b < parVars->m_total; ++b) {
        Rect one = CombineRect(&parVars->m_branchBuf[a].m_rect, &parVars->m_branchBuf[b].m_rect);
        ELEMTYPEREAL waste = CalcRectVolume(&one) - area[a] - area[b];
        if (waste > worst) {
          worst = waste;
          seed0 = a;
          seed1 = b;
        }
      }
    }
    Classify(seed0, 0, parVars);
    Classify(seed1, 1, parVars);
  }
  void Classify(int index, int group, PartitionVars* parVars) {
    QZ_INTERNAL_CHECK(parVars);
    QZ_INTERNAL_CHECK(parVars->m_partition[index] == -1);
    parVars->m_partition[index] = group;
    if (parVars->m_count[group] == 0)
      parVars->m_cover[group] = parVars->m_branchBuf[index].m_rect;
    else
      parVars->m_cover[group] = CombineRect(&parVars->m_branchBuf[index].m_rect, &parVars->m_cover[group]);
    parVars->m_area[group] = CalcRectVolume(&parVars->m_cover[group]);
    ++parVars->m_count[group];
  }
  void LoadNodes(Node* nodeA, Node* nodeB, PartitionVars* parVars) {
    QZ_INTERNAL_CHECK(nodeA);
    QZ_INTERNAL_CHECK(nodeB);
    QZ_INTERNAL_CHECK(parVars);
    nodeA->m_count = 0;
    for (int index = 0; index < parVars->m_total; ++index) {
      QZ_INTERNAL_CHECK(parVars->m_partition[index] == 0 || parVars->m_partition[index] == 1);
      Node* target = parVars->m_partition[index] == 0 ? nodeA : nodeB;
      AddBranch(&parVars->m_branchBuf[index], target, nullptr);
    }
  }

  // True when not found; dissolved nodes are appended to the re-insert list.
  bool RemoveRectRec(const Rect* rect, DATATYPE data, Node* node, Node** reinsert, int& reinsertCount) {
    QZ_INTERNAL_CHECK(rect && node);
    QZ_INTERNAL_CHECK(node->m_level >= 0);
    if (node->IsInternalNode()) {
      for (int i = 0; i < node->m_count; ++i) {
        if (!Overlap(rect, &node->m_branch[i].m_rect)) continue;
        Node* child = node->m_branch[i].m_child;
        if (RemoveRectRec(rect, data, child, reinsert, reinsertCount)) continue;
        if (child->m_count >= MINNODES) {
          node->m_branch[i].m_rect = NodeCover(child);
        } else {
          QZ_INTERNAL_CHECK(reinsertCount < 64);
          reinsert[reinsertCount++] = child;
          DisconnectBranch(node, i);
        }
        return false;
      }
      return true;
    }
    for (int i = 0; i < node->m_count; ++i) {
      if (node->m_branch[i].m_data == data) {
        DisconnectBranch(node, i);
        return false;
      }
    }
    return true;
  }

  Node* m_root = nullptr;
  Node** m_blocks = nullptr;
  int m_blockCount = 0;
  int m_blockCapacity = 0;
  int m_blockSize;
  int m_usedInBlock = 0;
  Node* m_freeList = nullptr;
  int m_freeCount = 0;
  int m_handedOut = 0;
};
