// Running one moment of a timeline; see Event.h.
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "run/Event.h"
#include "run/MainLoop.h"
#include "run/Script.h"
#include "assets/TimeLine.h"

void Perform_Event_TimeLine(CInstance* self, CInstance* other, int timeline, int moment) {
  if (New_Room != ROOM_NONE) return;
  CTimeLine* tl = TimeLine_Data(timeline);
  if (tl == nullptr || moment < 0 || moment >= tl->GetCount()) return;
  uintptr_t entry = tl->GetEvent(moment);
  // The context is saved here and put back by Restore's destructor, so the previous context
  // returns even when the moment's code throws.
  int savedObject = Current_Object, savedType = Current_Event_Type, savedNumber = Current_Event_Number;
  Current_Object = timeline;
  Current_Event_Type = EVENT_TYPE_TIMELINE;
  // The event number is the moment's step, not its index.
  Current_Event_Number = static_cast<int>(tl->GetStep(moment));
  struct Restore {
    int o, t, n;
    ~Restore() {
      Current_Object = o;
      Current_Event_Type = t;
      Current_Event_Number = n;
    }
  } restore{savedObject, savedType, savedNumber};
  // An entry with its low bit set holds a script index shifted left by one, so 7 runs script 3.
  // Any other nonzero entry is the CEvent itself, and 0 is an empty moment.
  if ((entry & 1) != 0) {
    RValue result;
    RValue_SetUndefined(&result);
    Script_Perform(static_cast<int>(entry >> 1), self, other, 0, &result, nullptr);
    FREE_RValue(&result);
  } else if (entry != 0) {
    reinterpret_cast<CEvent*>(entry)->Execute(self, other);
  }
}
