// What the three sustained support skills share (see Skills.h): the level and drain period taken as
// they start, and the step that follows the hero, turns, drains and ends with the slot's energy.
#include "Skills.h"
#include "game/Play.h"

namespace {

const kql::Var afterimagePalNo("afterimagePalNo");


}  // namespace

namespace skills {

void SupportCreate(const kql::Self& s, const SupportSkill& kind) {
  s.inherited();
  Sound(s, kind.sound);
  s.set(myLevel, Level(s, kSupport, kind.skill));
  const double period = kind.period(kql::Num(s.get(myLevel)));
  s.set(tickCooldown, period);
  s.set(tickCooldownMax, period);
  if (kind.rotation != 0) s.set(rotationSpeed, kind.rotation);
}

// The end check runs every unpaused step, so a slot emptied by other means ends the skill in the
// next one.
void SupportStep(const kql::Self& s, const SupportSkill& kind) {
  s.inherited();
  if (play::TimeStopped(s)) return;
  s.set(hero::x, s.get(obj::oTolvic, hero::x));
  s.set(hero::y, s.get(obj::oTolvic, hero::y));
  if (kind.rotation != 0) s.set(image_angle, s.get(image_angle) + s.get(rotationSpeed));
  if (Tick(s, kSupport) && kind.afterimages) {
    const kql::Value image = s.call(fn::instance_create_layer, s.get(hero::x), s.get(hero::y), "layerTolvicEffects",
                                    obj::oTolvicAfterimage);
    s.set(kql::Int(image), afterimagePalNo, 1.0);
  }
  EndIfEmpty(s, kSupport);
}

}  // namespace skills
