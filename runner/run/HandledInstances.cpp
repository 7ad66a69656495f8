// The handled-instance list; see HandledInstances.h.
#include "run/HandledInstances.h"

#include <cstddef>

#include "core/Console.h"
#include "core/InternalCheck.h"
#include "run/Instance.h"

namespace {

// The head: first and last node, both the head itself when the list is empty.
struct HandledHead {
  SInstanceLink* m_pFirst;
  SInstanceLink* m_pLast;
};
HandledHead g_handledHead = {reinterpret_cast<SInstanceLink*>(&g_handledHead),
                             reinterpret_cast<SInstanceLink*>(&g_handledHead)};

// Position of i_withLink inside CInstance, taken from the first instance handled, so that a node
// leads back to its instance.
ptrdiff_t g_withLinkOffset = -1;

// The head poses as a node: list ends point at it, and Unlink and Append test for it before
// touching a neighbour, writing the head's own first or last field instead.
inline SInstanceLink* HeadNode() { return reinterpret_cast<SInstanceLink*>(&g_handledHead); }
inline bool IsEmpty() { return g_handledHead.m_pFirst == HeadNode(); }

// Steps back from the link to its instance by the offset recorded in InstanceHandled, which every
// listed node has passed through.
inline CInstance* InstanceOf(SInstanceLink* node) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - g_withLinkOffset);
}

void Unlink(SInstanceLink* node) {
  if (g_handledHead.m_pLast == node) g_handledHead.m_pLast = node->m_pPrev;
  if (g_handledHead.m_pFirst == node) g_handledHead.m_pFirst = node->m_pNext;
  // Neighbours that are the head are represented by the head's first/last fields above.
  if (node->m_pNext != HeadNode()) node->m_pNext->m_pPrev = node->m_pPrev;
  if (node->m_pPrev != HeadNode()) node->m_pPrev->m_pNext = node->m_pNext;
  // A node out of the list links to itself with no owner; only the owner is tested for membership.
  node->m_pNext = node;
  node->m_pPrev = node;
  node->m_pOwner = nullptr;
}

// Adds at the end; the node must not already be in the list.
void Append(SInstanceLink* node) {
  SInstanceLink* last = g_handledHead.m_pLast;
  node->m_pPrev = last;
  node->m_pNext = HeadNode();
  if (IsEmpty())
    g_handledHead.m_pFirst = node;
  else
    last->m_pNext = node;
  g_handledHead.m_pLast = node;
  node->m_pOwner = &g_handledHead;
}

}  // namespace

void InitialiseHandledContainer() {}

// Resets every node before emptying the head, so no instance still counts itself as owned.
void ClearHandledContainer() {
  SInstanceLink* node = g_handledHead.m_pFirst;
  while (node != HeadNode()) {
    SInstanceLink* next = node->m_pNext;
    node->m_pNext = node;
    node->m_pPrev = node;
    node->m_pOwner = nullptr;
    node = next;
  }
  g_handledHead.m_pFirst = HeadNode();
  g_handledHead.m_pLast = HeadNode();
}

bool InstanceHandled(CInstance* instance) {
  SInstanceLink* node = &instance->i_withLink;
  g_withLinkOffset = reinterpret_cast<char*>(node) - reinterpret_cast<char*>(instance);
  // Moving a present node to the end keeps each instance in the list once: handling A, B, A leaves
  // B then A.
  bool wasIn = node->m_pOwner == &g_handledHead;
  if (wasIn) Unlink(node);
  Append(node);
  return wasIn;
}

void HandleInstance(CInstance* instance) { InstanceHandled(instance); }

int CountInstances() {
  int count = 0;
  for (SInstanceLink* node = g_handledHead.m_pFirst; node != HeadNode(); node = node->m_pNext) ++count;
  return count;
}

void CheckInstances(int n) {
  if (CountInstances() == n) {
    dbg_csol->Output("CheckInstances %d is okay\n", n);
    return;
  }
  dbg_csol->Output("CheckInstances %d is bad!!\n", n);
  QZ_INTERNAL_CHECK(CountInstances() == n);
}

CInstance** IterateInstances(CInstance** stack, CInstance** current) {
  if (IsEmpty()) return stack;
  *stack++ = nullptr;
  SInstanceLink* node = g_handledHead.m_pFirst;
  while (node != HeadNode()) {
    SInstanceLink* next = node->m_pNext;
    CInstance* instance = InstanceOf(node);
    // Each node is reset as it moves, leaving every instance out of the list and free to be
    // handled again.
    node->m_pNext = node;
    node->m_pPrev = node;
    node->m_pOwner = nullptr;
    if (next == HeadNode())
      *current = instance;
    else
      *stack++ = instance;
    node = next;
  }
  g_handledHead.m_pFirst = HeadNode();
  g_handledHead.m_pLast = HeadNode();
  return stack;
}
