// The test game "skeleton": an object of a skeletal sprite with precise collisions and one whose
// sprite collides by its box. Its Step (code 0) reports position_meeting at a point inside the
// skeleton's box but outside its bounding polygon and at one inside it, then moves the play head
// past the animation's event key and asks again, which poses the skeleton; its animation event
// (code 1, Other 59) reports the event_data map, and the step reports event_data afterwards and
// ends the game.
#include <cstdio>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

struct SkeletonGame : FakeGame {
  SkeletonGame();
  QZFuncRecord* gameEnd = nullptr;
  QZFuncRecord* positionMeeting = nullptr;
  QZFuncRecord* mapFind = nullptr;
};
SkeletonGame g_game;

QZObjectBase* AsObject(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

double GetBuiltin(CInstance* self, const char* name) {
  QZRValue value;
  Variable_GetBuiltIn_Direct(AsObject(self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
  return value.val;
}

void SetBuiltin(CInstance* self, const char* name, double v) {
  QZRValue value(v);
  Variable_SetBuiltIn_Direct(AsObject(self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
}

double Meeting(CInstance* self, double x, double y, double object) {
  QZRValue px(x), py(y), obj(object);
  return CallBuiltin(self, self, g_game.positionMeeting, {&px, &py, &obj}).val;
}

// Code 0: Step of the precise object (at 100, 100; the other stands at 300, 100).
void OnStep(CInstance* self, CInstance*) {
  SetBuiltin(self, "image_speed", 0);
  std::printf("meeting: precise outside %g inside %g, box outside %g\n", Meeting(self, 103, 97, 0),
              Meeting(self, 97, 103, 0), Meeting(self, 303, 97, 1));
  SetBuiltin(self, "image_index", 16);
  Meeting(self, 97, 103, 0);
  std::printf("event_data afterwards %g\n", GetBuiltin(self, "event_data"));
  std::fflush(stdout);
  CallBuiltin(self, self, g_game.gameEnd);
}

// Code 1: Other 59, animation event.
void OnAnimationEvent(CInstance* self, CInstance*) {
  QZRValue map(GetBuiltin(self, "event_data"));
  auto field = [&](const char* key) {
    QZRValue k(key);
    return CallBuiltin(self, self, g_game.mapFind, {&map, &k});
  };
  QZRValue name = field("name"), track = field("track"), integer = field("integer"), number = field("float"),
           text = field("string");
  std::printf("animation event %s track %g integer %g float %g string %s\n", RValue_GetText(&name), track.val,
              integer.val, number.val, RValue_GetText(&text));
}

SkeletonGame::SkeletonGame() : FakeGame("skeleton") {
  Event("kql_Object_skeleton_0", OnStep, false);
  Event("kql_Object_skeleton_1", OnAnimationEvent, false);
  gameEnd = Builtin("game_end");
  positionMeeting = Builtin("position_meeting");
  mapFind = Builtin("ds_map_find_value");
}

}  // namespace
