// Events and their dispatch: the event record CEvent (one event of an object, holding its code
// entry), the functions that run an instance's event through its object's event map while keeping
// the current-event context and limiting nesting, the filter that drops events while a room change
// is pending, and the event-list dispatch the step stages use to raise one event on every instance
// that answers it.
//
// Dispatch never walks parents: an object's map already holds the events it inherits. Nested
// event runs are limited to 32; the 33rd is reported through QZError and not run. Main thread
// only.
#pragma once

#include <cstdint>

class CCode;
class CInstance;

class CEvent {
 public:
  CEvent() = default;
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Reads the event's code entry from its record (subtype at +0, the file offset of its first
  // action at +4; the action's code index at +32), when the runner runs compiled code or the
  // file carries code. False when the record reaches outside the file.
  bool LoadFromChunk(const uint8_t* record, const uint8_t* base);
  // Runs the code with Argument_Relative cleared (restored afterwards); the result is dropped.
  void Execute(CInstance* self, CInstance* other);
  void Clear() {}
  bool Compile() { return true; }

  CCode* m_pCode = nullptr;  // owned
  int32_t m_OwnerObjectID = -1;
};

// Most event runs that may be nested inside one another.
constexpr int MAX_EVENT_DEPTH = 32;

// The event of self's object, filtered (no room: nothing; clean-up unless a code error occurred;
// while a room change is pending only Create, Destroy, Alarm, Other and Pre-create of persistent
// instances or in persistent rooms). A thrown script value is handed to QZCatchKQLException.
void Perform_Event(CInstance* self, CInstance* other, int type, int subtype);
// The same with the event of the given object (event_inherited, event_perform_object, creation).
void Perform_Event_Object(CInstance* self, CInstance* other, int object, int type, int subtype);
// The unfiltered core: the object's event, run under the nesting limit with the context set.
void Perform_Event_Object_ASync(CInstance* self, CInstance* other, int object, int type, int subtype);
// The event on every active instance of the current room.
void Perform_Event_All(int type, int subtype);
// One moment of a timeline on self: nothing while a room change is pending; runs the moment's
// script or event with the context (timeline, EVENT_TYPE_TIMELINE of assets/TimeLine.h, the
// moment's step) (EventTimeLine.cpp).
void Perform_Event_TimeLine(CInstance* self, CInstance* other, int timeline, int moment);
// The event an object answers and the object that owns it; null when none.
CEvent* Find_Event(int object, int type, int subtype, int& owner);

// The event-list dispatch: takes a dispatch stamp, then for every object listed for the event and
// each of its own instances that is neither marked, deactivated nor created during this dispatch,
// Perform_Event(instance, instance, type, subtype).
void Perform_Event_List(int type, int subtype);

// The stamp event-list walks compare creation stamps with: the current create counter, which is
// then incremented.
int64_t Event_TakeDispatchStamp();

// The nesting depth of event runs (0 outside events).
extern int g_EventDepth;
