// Gesture event queue, instance lists and dispatch; see GestureEvents.h.
#include "platform/GestureEvents.h"

#include <algorithm>
#include <cmath>

#include "core/WorldConstants.h"
#include "data/DS_Tables.h"
#include "draw/WindowView.h"
#include "platform/Gesture.h"
#include "run/Event.h"
#include "run/EventData.h"
#include "run/Instance.h"
#include "run/InstanceWalk.h"
#include "run/Object.h"

// The 26 subtype slots that UsesGestures sums handler counts over.
const int g_gesturetypes[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};
int32_t g_countUsesGestures = -1;

namespace {

// Owns each queued event. QueueGestureEvent allocates them, and only DestroyGestureEvents deletes
// them, so ProcessGestureEvents reads them in queue order without freeing any.
std::vector<CGestureEvent*> g_Gesture_Events;

// Visits every instance of the objects listed for (ev_gesture, subtype) that is present and was not
// created after the stamp. The list's length is read again after each object, since a handler may
// add objects' instances.
template <typename Visit>
void ForListed(int subtype, int64_t stamp, Visit visit) {
  for (int i = 0; i < obj_numb_event[ev_gesture][subtype]; ++i) {
    // obj_has_event holds object indices; an index whose Object_Data is null is skipped.
    CObjectKQ* obj = Object_Data(obj_has_event[ev_gesture][subtype].m_pObjects[i]);
    if (obj == nullptr) continue;
    ForEachListed(obj->m_Instances, [&](CInstance* inst) {
      // An instance whose create counter is above the stamp was made after the stamp was taken,
      // for example by a handler during this pass, so it is not visited.
      if (inst->IsActive() && inst->i_createCounter <= stamp) visit(inst);
    });
  }
}

}  // namespace

// A map of -1 (or any negative value) means the event carries none, so there is nothing to
// destroy.
CGestureEvent::~CGestureEvent() {
  if (m_map >= 0) DS_DestroyMapHandle(m_map);  // takes the data-structure lock
}

bool UsesGestures() {
  if (g_countUsesGestures < 0) {
    int count = 0;
    // Sums the number of listening objects over all 26 slots. For example, two objects on subtype
    // 0 and one on subtype 64 give 3.
    for (int subtype : g_gesturetypes) count += obj_numb_event[ev_gesture][subtype];
    g_countUsesGestures = count;
  }
  return g_countUsesGestures > 0;
}

int ConvertGestureEventToKQEvent(int type, bool global) {
  // For example, type 5 gives 5 in local form and 69 in global form, while 13 gives -1 in both.
  if (type < 0 || type > 12) return -1;
  return global ? type + 64 : type;
}

void GetInstanceListWithEventType(int type, int subtype, float x, float y, std::vector<int32_t>* list, bool merge) {
  // Any other type, or a subtype outside the table, leaves the list untouched even when merge is
  // false.
  if (list == nullptr || type != ev_gesture || subtype < 0 || subtype >= EVENT_SUBTYPE_COUNT) return;
  if (!merge) list->clear();
  // Only the ids held before this call are checked for repeats; ids pushed during this call are
  // not compared with one another.
  const size_t kept = list->size();
  float roomX, roomY, guiX, guiY;
  // The raw position is truncated to whole pixels and converted with view -1; only the room
  // coordinates are used, for the collision test.
  ConvertRawPos(std::trunc(x), std::trunc(y), -1, &roomX, &roomY, &guiX, &guiY);
  const int64_t stamp = Event_TakeDispatchStamp();
  ForListed(subtype, stamp, [&](CInstance* inst) {
    if (!inst->Collision_Point(roomX, roomY, true)) return;
    if (kept > 0 && std::find(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(kept), inst->i_id) !=
                        list->begin() + static_cast<std::ptrdiff_t>(kept))
      return;
    list->push_back(inst->i_id);
  });
}

void QueueGestureEvent(int type, int map, const std::vector<int32_t>& ids) {
  g_Gesture_Events.push_back(new CGestureEvent(type, map, ids));
}

const std::vector<CGestureEvent*>& GestureEvents() { return g_Gesture_Events; }

void ProcessGestureEvents() {
  for (const CGestureEvent* event : g_Gesture_Events) {
    const int64_t stamp = Event_TakeDispatchStamp();
    // Handlers read the event's map through g_Generic_EventData while both forms run; it is set
    // back to -1 afterwards.
    g_Generic_EventData = event->m_map;
    const int sub = ConvertGestureEventToKQEvent(event->m_type, false);
    if (sub >= 0) {
      for (int32_t id : event->m_ids) {
        if (id < 0) continue;
        // An id whose instance has been destroyed since queuing finds nothing and is skipped.
        CInstance* inst = CInstance::ms_ID2Instance.Find(id);
        if (inst == nullptr || !inst->IsActive() || inst->i_createCounter > stamp) continue;
        // HasEventRecursive is asked of the object, so a handler reached through the object's
        // parents also counts.
        if (inst->i_pObject == nullptr || !inst->i_pObject->HasEventRecursive(ev_gesture, sub)) continue;
        Perform_Event(inst, inst, ev_gesture, sub);
      }
    }
    const int gsub = ConvertGestureEventToKQEvent(event->m_type, true);
    // The global form goes to every listed instance, whatever the event's ids or position.
    if (gsub >= 0) ForListed(gsub, stamp, [gsub](CInstance* inst) { Perform_Event(inst, inst, ev_gesture, gsub); });
    g_Generic_EventData = -1;
  }
}

void DestroyGestureEvents() {
  // Taken out first: destroying a map must not see a half-emptied queue.
  std::vector<CGestureEvent*> events;
  events.swap(g_Gesture_Events);
  for (CGestureEvent* event : events) delete event;
  events.clear();
  g_Gesture_Events.swap(events);  // keeps the queue's storage for the next step
}

void CleanGestures() {
  g_Gestures.clear();
  g_TouchActions.clear();
  DestroyGestureEvents();
  // Resetting to -1 makes the next UsesGestures call count again.
  g_countUsesGestures = -1;
}
