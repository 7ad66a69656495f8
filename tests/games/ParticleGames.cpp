// The test game "particles": a Create handler that makes particle systems in the first room (one
// free, one persistent and one room-owned on the "FX" layer, and a legacy effect) and reports, in
// the second room, which of them came through the room change and on which layer; an End Step
// handler that moves to the next room in the second step and ends the game in the fourth.
#include <cstdio>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

struct ParticleGame : FakeGame {
  ParticleGame();
  QZFuncRecord* showDebugMessage = nullptr;
  QZFuncRecord* gameEnd = nullptr;
  QZFuncRecord* roomGotoNext = nullptr;
  QZFuncRecord* systemCreate = nullptr;
  QZFuncRecord* systemCreateLayer = nullptr;
  QZFuncRecord* systemExists = nullptr;
  QZFuncRecord* systemGetLayer = nullptr;
  QZFuncRecord* layerGetName = nullptr;
  QZFuncRecord* layerGetDepth = nullptr;
  QZFuncRecord* effectCreateAbove = nullptr;
};
ParticleGame g_game;

QZRValue g_free, g_carried, g_owned;
int g_created = 0;

void Say(CInstance* self, const char* text) {
  QZRValue line(text);
  CallBuiltin(self, self, g_game.showDebugMessage, {&line});
}

// Code 0: Create.
void OnCreate(CInstance* self, CInstance*) {
  char line[160];
  if (g_created++ == 0) {
    QZRValue fx("FX"), yes(1.0);
    g_free = CallBuiltin(self, self, g_game.systemCreate);
    g_carried = CallBuiltin(self, self, g_game.systemCreateLayer, {&fx, &yes});
    g_owned = CallBuiltin(self, self, g_game.systemCreateLayer, {&fx});
    QZRValue kind(0.0), x(50.0), y(50.0), size(1.0), colour(255.0);
    QZRValue* effect[] = {&kind, &x, &y, &size, &colour};
    CallBuiltin(self, self, g_game.effectCreateAbove, 5, effect);
    std::snprintf(line, sizeof line, "made %g %g %g", g_free.val, g_carried.val, g_owned.val);
    Say(self, line);
    return;
  }
  QZRValue carriedLayer = CallBuiltin(self, self, g_game.systemGetLayer, {&g_carried});
  QZRValue name = CallBuiltin(self, self, g_game.layerGetName, {&carriedLayer});
  QZRValue freeLayer = CallBuiltin(self, self, g_game.systemGetLayer, {&g_free});
  QZRValue freeDepth = CallBuiltin(self, self, g_game.layerGetDepth, {&freeLayer});
  QZRValue owned = CallBuiltin(self, self, g_game.systemExists, {&g_owned});
  QZRValue carried = CallBuiltin(self, self, g_game.systemExists, {&g_carried});
  std::snprintf(line, sizeof line, "next room: carried %g on %s, free at depth %g, owned %g",
                carried.val, name.kind == VALUE_STRING && name.pRefString != nullptr ? name.pRefString->m_thing : "?", freeDepth.val, owned.val);
  Say(self, line);
}

// Code 1: End Step.
void OnEndStep(CInstance* self, CInstance*) {
  static int steps = 0;
  ++steps;
  if (steps == 2) CallBuiltin(self, self, g_game.roomGotoNext);
  if (steps == 4) CallBuiltin(self, self, g_game.gameEnd);
}

ParticleGame::ParticleGame() : FakeGame("particles") {
  Event("kql_Object_particles_0", OnCreate, false);
  Event("kql_Object_particles_1", OnEndStep, false);
  showDebugMessage = Builtin("show_debug_message");
  gameEnd = Builtin("game_end");
  roomGotoNext = Builtin("room_goto_next");
  systemCreate = Builtin("part_system_create");
  systemCreateLayer = Builtin("part_system_create_layer");
  systemExists = Builtin("part_system_exists");
  systemGetLayer = Builtin("part_system_get_layer");
  layerGetName = Builtin("layer_get_name");
  layerGetDepth = Builtin("layer_get_depth");
  effectCreateAbove = Builtin("effect_create_above");
}

}  // namespace
