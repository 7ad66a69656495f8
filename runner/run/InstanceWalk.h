// Walks over the room's instance lists and the objects' instance lists that read an array of the
// list's members instead of following the links from instance to instance: in a large room the
// links lead through memory the cache does not hold, while the array lets the walk fetch the
// instances a few places ahead of the one it works on.
//
// Each walk reads an instance's successor before visiting it, as a walk by the links does, and
// gives the same visits in the same order: while the list is unchanged the array holds exactly
// the successors the links would give; once a visit changes the list (an instance made, removed,
// moved in depth order), the walk goes on by the links from the successor it read last. Main
// thread only.
#pragma once

#include "room/Room.h"
#include "run/Instance.h"
#include "run/Object.h"

namespace instance_walk {

// How many places ahead of the visited instance the walks fetch: enough to cover a miss to
// memory while the instances between run an empty event each, or, over the room's list, while
// they take the few steps of the motion and animation passes.
constexpr int32_t kAhead = 16;
constexpr int32_t kRoomAhead = 48;

// The first cache line of the fields the per-step passes read (Instance.h): the links, flags,
// object and creation stamp, all that an event dispatch reads before it runs the event.
inline void FetchDispatchLine(const CInstance* instance) {
  __builtin_prefetch(reinterpret_cast<const char*>(&instance->i_pNext));
}

// Both cache lines of those fields, with the position, motion and image state.
inline void FetchStepLines(const CInstance* instance) {
  const char* hot = reinterpret_cast<const char*>(&instance->i_pNext);
  __builtin_prefetch(hot);
  __builtin_prefetch(hot + 64);
}

}  // namespace instance_walk

// Visits every instance of the list in list order.
template <typename Visit>
void ForEachInstance(SRoomInstanceList& list, Visit&& visit) {
  int32_t count = 0;
  CInstance* const* items = list.Snapshot(&count);
  const uint32_t changes = list.m_Changes;
  for (int32_t i = 0; i < count; ++i) {
    if (i + instance_walk::kRoomAhead < count) instance_walk::FetchStepLines(items[i + instance_walk::kRoomAhead]);
    CInstance* next = i + 1 < count ? items[i + 1] : nullptr;
    visit(items[i]);
    if (list.m_Changes != changes) {
      for (CInstance* inst = next; inst != nullptr;) {
        CInstance* after = inst->i_pNext;
        visit(inst);
        inst = after;
      }
      return;
    }
  }
}

// Visits every instance of an object's list in list order.
template <typename Visit>
void ForEachListed(SInstanceList& list, Visit&& visit) {
  int32_t count = 0;
  const SInstanceList::Entry* items = list.Snapshot(&count);
  const uint32_t changes = list.m_Changes;
  for (int32_t i = 0; i < count; ++i) {
    if (i + instance_walk::kAhead < count) instance_walk::FetchDispatchLine(items[i + instance_walk::kAhead].instance);
    SInstanceListNode* next = i + 1 < count ? items[i + 1].node : nullptr;
    visit(items[i].instance);
    if (list.m_Changes != changes) {
      for (SInstanceListNode* node = next; node != nullptr;) {
        SInstanceListNode* after = node->m_pNext;
        visit(node->m_pInstance);
        node = after;
      }
      return;
    }
  }
}
