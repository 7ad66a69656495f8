// The run's shared state (see Play.h).
#include "Play.h"

namespace {

// Handles for the variables read by name below: the two run flags and the instance's built-in
// drawing variables that DrawSelfSwapped passes on.
const kql::Var vTimestop("timestop");
const kql::Var vIsTolvicDead("isTolvicDead");
const kql::Var vSprite("sprite_index");
const kql::Var vFrame("image_index");
const kql::Var vX("x");
const kql::Var vY("y");
const kql::Var vXScale("image_xscale");
const kql::Var vYScale("image_yscale");
const kql::Var vAngle("image_angle");
const kql::Var vBlend("image_blend");
const kql::Var vAlpha("image_alpha");


}  // namespace

namespace play {

// Takes the truth value of oPause's timestop, so any true-ish value counts as stopped, not only a
// literal true.
bool TimeStopped(const kql::Self& s) { return kql::Truth(s.get(obj::oPause, vTimestop)); }
bool HeroDead(const kql::Self& s) { return kql::Truth(s.get(obj::oDataStore, vIsTolvicDead)); }

// The order matters: the swap is set, the sprite is drawn with the instance's own nine drawing
// variables in draw_sprite_ext's argument order, then the swap is reset so later draws go without
// it.
void DrawSelfSwapped(const kql::Self& s, const kql::Value& sheet, const kql::Value& palette) {
  s.script(kql_Script_pal_swap_set, sheet, palette, kql::Bool(false));
  s.call(fn::draw_sprite_ext, s.get(vSprite), s.get(vFrame), s.get(vX), s.get(vY), s.get(vXScale),
         s.get(vYScale), s.get(vAngle), s.get(vBlend), s.get(vAlpha));
  s.script(kql_Script_pal_swap_reset);
}

}  // namespace play
