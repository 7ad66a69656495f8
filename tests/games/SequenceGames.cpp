// The test game "sequence": a controller object and an object that a sequence element of the
// room spawns through its instance track. The controller's Other 76 event (code 1) reports each
// broadcast message with event_data's "event_type" and the step it came in; the spawned
// object's Create (code 2) reports in_sequence; the controller's Step (code 0) reports the head
// of the element the messages named at the fifth step and ends the game.
#include <cstdio>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

struct SequenceGame : FakeGame {
  SequenceGame();
  QZFuncRecord* gameEnd = nullptr;
  QZFuncRecord* mapFind = nullptr;
  QZFuncRecord* headPos = nullptr;
  int steps = 0;
  double element = -1;  // the element the messages named
};
SequenceGame g_game;

double GetBuiltin(CInstance* self, const char* name) {
  QZRValue value;
  Variable_GetBuiltIn_Direct(reinterpret_cast<QZObjectBase*>(self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX,
                             &value);
  return value.val;
}

// Code 0: Step of the controller.
void OnStep(CInstance* self, CInstance*) {
  if (++g_game.steps < 5) return;
  QZRValue element(g_game.element);
  std::printf("head after %d steps %g\n", g_game.steps, CallBuiltin(self, self, g_game.headPos, {&element}).val);
  std::fflush(stdout);
  CallBuiltin(self, self, g_game.gameEnd);
}

// Code 1: Other 76, a broadcast message.
void OnMessage(CInstance* self, CInstance*) {
  QZRValue map(GetBuiltin(self, "event_data"));
  auto field = [&](const char* key) {
    QZRValue k(key);
    return CallBuiltin(self, self, g_game.mapFind, {&map, &k});
  };
  QZRValue message = field("message"), type = field("event_type"), element = field("element_id");
  g_game.element = element.val;
  std::printf("message %s type %s at step %d\n", RValue_GetText(&message), RValue_GetText(&type), g_game.steps);
}

// Code 2: Create of the spawned object.
void OnSpawned(CInstance* self, CInstance*) {
  std::printf("spawned in_sequence %g\n", GetBuiltin(self, "in_sequence"));
}

SequenceGame::SequenceGame() : FakeGame("sequence") {
  Event("kql_Object_sequence_0", OnStep, false);
  Event("kql_Object_sequence_1", OnMessage, false);
  Event("kql_Object_sequence_2", OnSpawned, false);
  gameEnd = Builtin("game_end");
  mapFind = Builtin("ds_map_find_value");
  headPos = Builtin("layer_sequence_get_headpos");
}

}  // namespace
