// The test game "step": event functions that look at what one step does around them. Codes, in
// the registration order below:
//   0 Create: reports the render states saved by start-up, then changes the device's cull mode
//     behind the state manager's back;
//   1 Begin Step: reports whether the device's cull mode is the manager's again, then ends the game;
//   2 Create: sets hspeed 3;
//   3 Other 76 (a sprite's message): reports x and asks for room 1;
//   4 Other 5 (room end): reports x;
//   5 Create: reports that room 1 started, then ends the game.
#include <cstdio>

#include "core/QZKQL.h"
#include "support/FakeGame.h"
#include "support/RenderStateProbe.h"

namespace {

QZFuncRecord* g_stepGameEnd = nullptr;
QZFuncRecord* g_stepRoomGoto = nullptr;

QZObjectBase* StepSelf(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

double StepGetBuiltin(CInstance* self, const char* name) {
  QZRValue value;
  Variable_GetBuiltIn_Direct(StepSelf(self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
  return value.val;
}

void StepSetBuiltin(CInstance* self, const char* name, double v) {
  QZRValue value(v);
  Variable_SetBuiltIn_Direct(StepSelf(self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
}

void StepCall(CInstance* self, const QZFuncRecord* builtin, double arg) {
  QZRValue value(arg);
  CallBuiltin(self, self, builtin, {&value});
}

void StepReport(const char* format, double value) {
  std::printf(format, value);
  std::fflush(stdout);
}

void StatesCreate(CInstance*, CInstance*) {
  StepReport("saved render states %g\n", RenderStateProbe_SavedDepth());
  RenderStateProbe_ChangeDeviceCullMode();
}
void StatesBeginStep(CInstance* self, CInstance*) {
  StepReport("device cull mode is the manager's: %g\n",
             RenderStateProbe_DeviceCullModeIsManagers() ? 1 : 0);
  StepCall(self, g_stepGameEnd, 0);
}

void WalkerCreate(CInstance* self, CInstance*) { StepSetBuiltin(self, "hspeed", 3); }
void WalkerMessage(CInstance* self, CInstance*) {
  StepReport("message at x %g\n", StepGetBuiltin(self, "x"));
  StepCall(self, g_stepRoomGoto, 1);
}
void WalkerRoomEnd(CInstance* self, CInstance*) { StepReport("room end at x %g\n", StepGetBuiltin(self, "x")); }
void SecondRoomCreate(CInstance* self, CInstance*) {
  StepReport("room %g started\n", StepGetBuiltin(self, "room"));
  StepCall(self, g_stepGameEnd, 0);
}

struct StepGame : FakeGame {
  StepGame() : FakeGame("step") {
    const PFUNC_EVENT events[] = {StatesCreate, StatesBeginStep, WalkerCreate, WalkerMessage, WalkerRoomEnd,
                                  SecondRoomCreate};
    int n = 0;
    for (PFUNC_EVENT fn : events) {
      char name[64];
      std::snprintf(name, sizeof name, "kql_Object_step_%d", n++);
      Event(name, fn, false);
    }
    g_stepGameEnd = Builtin("game_end");
    g_stepRoomGoto = Builtin("room_goto");
  }
} g_stepGame;

}  // namespace
