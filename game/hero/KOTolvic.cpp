// Script asset KOTolvic: the hero's knock-out.
#include "Hero.h"

namespace {
const kql::Var lastDeathType("lastDeathType");
const kql::Var deathsByBarrier("deathsByBarrier");
const kql::Var deathsByEnemy("deathsByEnemy");
const kql::Var didIDieFromHPLoss("didIDieFromHPLoss");
const kql::Var didIDieFromTheVoid("didIDieFromTheVoid");
const kql::Var vAlarm("alarm");

constexpr int kBarrier = 0, kHitPoints = 1, kVoidHole = 2;

}  // namespace

// KOTolvic(cause): cause 0 the barrier, 1 the last hit point lost, 2 a void hole (any other only
// records the cause). Records the cause in the permanent record, plays the knock-out, starts the
// knock-out animation on the hero (its own sprite becomes the knock-out sprite, so the knock-out
// shows) with a one-second alarm that shows the dead hero, and marks the run over.
KQL_SCRIPT_FN(kql_Script_KOTolvic) {
  using namespace hero;
  kql::Self s(self, other);
  constexpr int record = obj::oPermanentRecord, hero = obj::oTolvic;
  const double cause = kql::Num(kql::Argument(argc, args, 0));
  s.set(record, lastDeathType, cause);
  if (kql::Eq(cause, kBarrier)) s.set(record, deathsByBarrier, s.get(record, deathsByBarrier) + 1);
  if (kql::Eq(cause, kHitPoints)) {
    s.set(record, deathsByEnemy, s.get(record, deathsByEnemy) + 1);
    s.set(record, didIDieFromHPLoss, kql::Bool(true));
  }
  if (kql::Eq(cause, kVoidHole)) {
    s.set(record, deathsByEnemy, s.get(record, deathsByEnemy) + 1);
    s.set(record, didIDieFromTheVoid, kql::Bool(true));
  }
  s.call(fn::audio_play_sound, snd::sndKnockedOut, 10, kql::Bool(false));
  s.set(obj::oDataStore, tolvicHP, 0.0);
  const kql::Value dieSprite = s.get(hero, myDieSprite);
  s.call(fn::object_set_sprite, hero, dieSprite);
  s.set(hero, sprite_index, dieSprite);
  s.set(hero, image_index, 0.0);
  s.set(hero, image_speed, 0.5);
  s.setAt(hero, vAlarm, 0, s.builtin(room_speed));
  s.set(obj::oDataStore, isTolvicDead, kql::Bool(true));
  result = kql::Value();
  return result;
}
