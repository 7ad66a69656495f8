// The game-over picture oGameOverScene: the cause of the last death, drawn by the runner at the
// instance's place in room 1.
#include "game/GameApi.h"

namespace {
const kql::Var lastDeathType("lastDeathType");
const kql::Var sprite_index("sprite_index");
}  // namespace

// 0 the barrier, 1 an enemy, 2 a void hole; any other cause keeps the object's own sprite.
KQL_EVENT_FN(kql_Object_oGameOverScene_Create_0) {
  kql::Self s(self, other);
  constexpr int kPictures[3] = {spr::sGameOverBarrier, spr::sGameOverEnemy, spr::sGameOverVoid};
  const double cause = kql::Num(s.get(obj::oPermanentRecord, lastDeathType));
  for (int c = 0; c < 3; ++c)
    if (kql::Eq(cause, c)) s.set(sprite_index, kPictures[c]);
}
