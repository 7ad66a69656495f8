// Event records and event dispatch; see Event.h.
#include "run/Event.h"

#include "core/CallBridge.h"
#include "core/Error.h"
#include "core/QZKQLException.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/DataFile.h"
#include "run/Instance.h"
#include "run/InstanceWalk.h"
#include "run/MainLoop.h"
#include "run/Object.h"

int g_EventDepth = 0;

namespace {

// Saves the current-event context and restores it when the event run ends, also when a script
// exception unwinds through it.
struct EventContextScope {
  int savedObject = Current_Object;
  int savedType = Current_Event_Type;
  int savedNumber = Current_Event_Number;
  EventContextScope(int object, int type, int number) {
    Current_Object = object;
    Current_Event_Type = type;
    Current_Event_Number = number;
  }
  ~EventContextScope() {
    Current_Object = savedObject;
    Current_Event_Type = savedType;
    Current_Event_Number = savedNumber;
  }
};

// Counts one event run for the nesting limit.
struct DepthScope {
  DepthScope() { ++g_EventDepth; }
  ~DepthScope() { --g_EventDepth; }
};

// While a room change is pending only these event types run, and only for persistent instances
// or in a persistent room.
bool RunsDuringRoomChange(const CInstance* self, int type) {
  bool persistent = (self->i_flags & INSTANCE_FLAG_PERSISTENT) != 0 || (Run_Room != nullptr && Run_Room->m_persistent);
  if (!persistent) return false;
  return type == ev_create || type == ev_destroy || type == ev_alarm || type == ev_other || type == ev_precreate;
}

// The filter shared by Perform_Event and Perform_Event_Object.
bool PassesFilter(const CInstance* self, int type) {
  if (self == nullptr || Run_Room == nullptr) return false;
  if (type == ev_cleanup) return !Code_Error_Occured;
  if (New_Room != ROOM_NONE) return RunsDuringRoomChange(self, type);
  return true;
}

void RunFiltered(CInstance* self, CInstance* other, int object, int type, int subtype) {
  try {
    Perform_Event_Object_ASync(self, other, object, type, subtype);
  } catch (const QZKQLException& e) {
    QZCatchKQLException(e);
  }
}

}  // namespace

CEvent::~CEvent() { delete m_pCode; }

bool CEvent::LoadFromChunk(const uint8_t* record, const uint8_t* /*base*/) {
  if (!g_fQZC && !g_fCodeInFile) return true;
  if (!WAD_InFile(record, 8)) return false;
  bool ok = true;
  const uint8_t* action = WAD_Ref(WAD_U32(record + 4), 36, ok);
  if (!ok) return false;
  if (action == nullptr) return true;
  delete m_pCode;
  m_pCode = new CCode(WAD_I32(action + 32), false);
  return true;
}

void CEvent::Execute(CInstance* self, CInstance* other) {
  bool savedRelative = Argument_Relative;
  Argument_Relative = false;
  RValue scratch;
  RValue_SetUndefined(&scratch);
  struct Restore {
    bool saved;
    RValue* scratch;
    ~Restore() {
      Argument_Relative = saved;
      FREE_RValue(scratch);
    }
  } restore{savedRelative, &scratch};
  Code_Execute(self, other, m_pCode, &scratch, 1);
}

namespace {

// The core of an event run once its event is known: the nesting limit and the context.
void RunEvent(CInstance* self, CInstance* other, CEvent* event, int type, int subtype) {
  DepthScope depth;
  if (g_EventDepth > MAX_EVENT_DEPTH) {
    QZError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    return;
  }
  EventContextScope context(event->m_OwnerObjectID, type, subtype);
  event->Execute(self, other);
}

}  // namespace

void Perform_Event_Object_ASync(CInstance* self, CInstance* other, int object, int type, int subtype) {
  CObjectKQ* obj = Object_Data(object);
  if (obj == nullptr) return;
  CEvent* event = obj->GetEventRecursive(type, subtype);
  if (event == nullptr) return;
  RunEvent(self, other, event, type, subtype);
}

void Perform_Event(CInstance* self, CInstance* other, int type, int subtype) {
  if (!PassesFilter(self, type)) return;
  RunFiltered(self, other, self->i_objindex, type, subtype);
}

void Perform_Event_Object(CInstance* self, CInstance* other, int object, int type, int subtype) {
  if (!PassesFilter(self, type)) return;
  RunFiltered(self, other, object, type, subtype);
}

void Perform_Event_All(int type, int subtype) {
  if (New_Room != ROOM_NONE || Run_Room == nullptr) return;
  for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr;) {
    CInstance* next = inst->i_pNext;
    if (inst->IsActive()) {
      if (type == ev_cleanup) {
        if (Run_Room != nullptr && !Code_Error_Occured) RunFiltered(inst, inst, inst->i_objindex, type, subtype);
      } else if (New_Room == ROOM_NONE) {
        RunFiltered(inst, inst, inst->i_objindex, type, subtype);
      } else {
        Perform_Event(inst, inst, type, subtype);
      }
    }
    inst = next;
  }
}

CEvent* Find_Event(int object, int type, int subtype, int& owner) {
  owner = object;
  CObjectKQ* obj = Object_Data(object);
  if (obj == nullptr) return nullptr;
  CEvent* event = obj->GetEventRecursive(type, subtype);
  if (event != nullptr) owner = event->m_OwnerObjectID;
  return event;
}

int64_t Event_TakeDispatchStamp() { return CInstance::ms_CurrentCreateCounter++; }

void Perform_Event_List(int type, int subtype) {
  int64_t stamp = Event_TakeDispatchStamp();
  for (int i = 0; i < obj_numb_event[type][subtype]; ++i) {
    const int32_t* objects = obj_has_event[type][subtype].m_pObjects;  // events may grow the lists
    CObjectKQ* obj = Object_Data(objects[i]);
    if (obj == nullptr) continue;
    // The object's instances all run its event: it is found once for the list.
    CEvent* event = obj->GetEventRecursive(type, subtype);
    ForEachListed(obj->m_Instances, [&](CInstance* inst) {
      if (inst->IsActive() && inst->i_createCounter <= stamp) {
        // While no room change is pending the filter passes every instance but Clean Up ones.
        if (event != nullptr && New_Room == ROOM_NONE && Run_Room != nullptr && type != ev_cleanup &&
            inst->i_objindex == obj->m_ID) {
          try {
            RunEvent(inst, inst, event, type, subtype);
          } catch (const QZKQLException& e) {
            QZCatchKQLException(e);
          }
        } else {
          Perform_Event(inst, inst, type, subtype);
        }
      }
    });
  }
}
