// The event rows of the miscellaneous family; see Function_Event.h.
#include "run/Function_Event.h"

#include <cstring>

#include "audio/AudioEmitter.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_GC.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ObjectProperties.h"
#include "core/QZRValue.h"
#include "core/Timing.h"
#include "core/ValueConversion.h"
#include "data/AsyncRequest.h"
#include "data/BufferTable.h"
#include "data/DS_Tables.h"
#include "draw/DrawFrame.h"
#include "draw/Surface.h"
#include "motion/MotionGrid.h"
#include "particles/ParticleCounts.h"
#include "motion/Path.h"
#include "render/Graphics.h"
#include "room/Room.h"
#include "run/CommandLine.h"
#include "run/DataFile.h"
#include "run/Event.h"
#include "run/Header.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/Startup.h"
#include "sequence/TimeLine.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

namespace {


// ---- Events ---------------------------------------------------------------------------------

void EventInherited(CInstance* self, CInstance* other) {
  // Only meaningful while an event runs: the object, type and number come from the Current_*
  // globals, and the parent's handler for that same event runs with the same self and other.
  CObjectKQ* obj = Object_Data(Current_Object);
  // No object, no parent, or a parent index that no longer names an object ends the call with
  // nothing run.
  if (obj == nullptr || obj->m_pParent == nullptr || !Object_Exists(obj->m_parentindex)) return;
  Perform_Event_Object(self, other, obj->m_parentindex, Current_Event_Type, Current_Event_Number);
}

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*) { EventInherited(self, other); }

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  Perform_Event(self, other, QZGetInt32(args, 0), QZGetInt32(args, 1));
}

void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The script passes type then map, while CreateAsynEventWithDSMap takes map then type.
  CreateAsynEventWithDSMap(QZGetInt32(args, 1), QZGetInt32(args, 0));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  // User events are sub-events of ev_other counted from ev_user0, so event_user(3) runs ev_user0 +
  // 3.
  Perform_Event(self, other, ev_other, ev_user0 + QZGetInt32(args, 0));
}

void F_EventObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  // The arguments are object, event type and subtype, in that order.
  Perform_Event_Object(self, other, QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2));
}

struct Entry {
  const char* name;
  TRoutine handler;
  int argc;
};

// Each row holds the script name, the handler and the argument count passed to Function_Add.
const Entry kEventRows[] = {
    {"event_inherited", F_EventInherited, 0}, {"event_perform", F_EventPerform, 2},
    {"event_perform_async", F_EventPerformAsync, 2}, {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventObject, 3},
};

template <size_t N>
void Register(const Entry (&rows)[N]) {
  // Adds the rows in table order.
  for (const Entry& e : rows) Function_Add(e.name, e.handler, e.argc, true);
}

}  // namespace

void InitEventFunctions() { Register(kEventRows); }

// The direct entries below share their code with the handlers, so both routes behave alike,
// including the reordered arguments of event_perform_async.
void QZKQL_event_inherited(CInstance* self, CInstance* other) { EventInherited(self, other); }
void QZKQL_event_perform(CInstance* self, CInstance* other, int type, int subtype) {
  Perform_Event(self, other, type, subtype);
}
// Same reordering as the built-in: type and map reach CreateAsynEventWithDSMap as map, then type.
void QZKQL_event_perform_async(CInstance*, CInstance*, int type, int map) { CreateAsynEventWithDSMap(map, type); }
void QZKQL_event_user(CInstance* self, CInstance* other, int n) {
  Perform_Event(self, other, ev_other, ev_user0 + n);
}
void QZKQL_event_object(CInstance* self, CInstance* other, int object, int type, int subtype) {
  Perform_Event_Object(self, other, object, type, subtype);
}
