// Gesture events: the queue the recognisers (Gesture.h) fill, the instance lists they send events
// to, the once-per-step dispatch, whether the game uses gestures at all, the tear-down at the end
// of the game and the gesture built-ins. Events are event type 13: subtypes 0 to 12 in local form
// (performed on the instances under the gesture), 64 to 76 in global form (on every instance whose
// object listens). A handler reads the event's map through "event_data". Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// One queued event. It carries the instance ids as they stood when it was queued; its map is
// destroyed (under the data-structure lock) with it, at the start of the next gesture pass.
struct CGestureEvent {
  CGestureEvent(int type, int map, const std::vector<int32_t>& ids) : m_type(type), m_map(map), m_ids(ids) {}
  ~CGestureEvent();
  CGestureEvent(const CGestureEvent&) = delete;
  CGestureEvent& operator=(const CGestureEvent&) = delete;
  int32_t m_type;
  int32_t m_map;  // -1 for none
  std::vector<int32_t> m_ids;
};

// The 26 gesture subtypes, 0 to 12 and 64 to 76.
extern const int g_gesturetypes[26];
// Cached number of gesture handlers over those subtypes; -1 until first counted.
extern int32_t g_countUsesGestures;

// Whether any object has a gesture handler, counted on the first call of a run.
bool UsesGestures();

// Builds (or with merge extends, without repeating the ids it already held) the list of the
// instances at raw window position (x, y) whose objects have a handler for (type, subtype);
// instances created from now on are left out. A null list does nothing.
void GetInstanceListWithEventType(int type, int subtype, float x, float y, std::vector<int32_t>* list, bool merge);

void QueueGestureEvent(int type, int map, const std::vector<int32_t>& ids);
// The queued events, oldest first.
const std::vector<CGestureEvent*>& GestureEvents();
// Performs every queued event: local form on its instances, then global form on all listeners.
void ProcessGestureEvents();
// Local form: type for 0 to 12, global form type + 64; -1 for any other type.
int ConvertGestureEventToKQEvent(int type, bool global);
// Destroys the queued events (the first thing of every pass).
void DestroyGestureEvents();
// Destroys every gesture, touch and queued event; the handler count is counted again next run.
void CleanGestures();

// Registers the 22 gesture_* built-ins (the newer runtime's interaction family).
void AddGestureFunctions();
