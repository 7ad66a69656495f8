// The test game "roomdraw": compiled draw-event handlers that log which draw event runs in which
// view through show_debug_message, an End Step handler that ends the game in the second step (so
// exactly one frame is drawn), and a Draw End handler that sets a surface as target and never
// resets it. Each test's data file wires them to objects by code index (the order below).
#include <cstdio>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

struct RoomDrawGame : FakeGame {
  RoomDrawGame();
  QZFuncRecord* showDebugMessage = nullptr;
  QZFuncRecord* gameEnd = nullptr;
  QZFuncRecord* surfaceCreate = nullptr;
  QZFuncRecord* surfaceSetTarget = nullptr;
};
RoomDrawGame g_game;

double ReadBuiltin(CInstance* self, const char* name) {
  QZRValue value;
  Variable_GetBuiltIn_Direct(reinterpret_cast<QZObjectBase*>(self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX,
                             &value);
  return value.val;
}

// Code 0: "draw <event number> view <view being drawn>".
void LogDraw(CInstance* self, CInstance*) {
  char line[64];
  std::snprintf(line, sizeof line, "draw %d view %d", static_cast<int>(ReadBuiltin(self, "event_number")),
                static_cast<int>(ReadBuiltin(self, "view_current")));
  QZRValue text(line);
  CallBuiltin(self, self, g_game.showDebugMessage, {&text});
}

// Code 1: the second step ends the game, so only the first step's frame is drawn.
void EndInSecondStep(CInstance* self, CInstance*) {
  static int steps = 0;
  if (++steps == 2) CallBuiltin(self, self, g_game.gameEnd);
}

// Code 2: sets a surface as the target and leaves it set.
void SetTargetAndKeepIt(CInstance* self, CInstance*) {
  static QZRValue surface(-1.0);
  if (surface.val < 0) {
    QZRValue side(16.0);
    surface = CallBuiltin(self, self, g_game.surfaceCreate, {&side, &side});
  }
  CallBuiltin(self, self, g_game.surfaceSetTarget, {&surface});
}

RoomDrawGame::RoomDrawGame() : FakeGame("roomdraw") {
  Event("kql_Object_roomdraw_0", LogDraw, false);
  Event("kql_Object_roomdraw_1", EndInSecondStep, false);
  Event("kql_Object_roomdraw_2", SetTargetAndKeepIt, false);
  showDebugMessage = Builtin("show_debug_message");
  gameEnd = Builtin("game_end");
  surfaceCreate = Builtin("surface_create");
  surfaceSetTarget = Builtin("surface_set_target");
}


}  // namespace
