/*
 * Draws numLevels segments from the fields that Create sets. currentLevel is either set by the
 * owning bar or, for upgrade bars, copied from the record by FollowEquippedLevel.
 */
#include "LevelBar.h"

namespace levelbar {

namespace {
const kql::Var spaceBetween("spaceBetween");
const kql::Var numLevels("numLevels");
const kql::Var sprite_width("sprite_width");
}  // namespace

using namespace hub;

void Create(const kql::Self& s, int segments) {
  s.set(spaceBetween, 4);
  s.set(numLevels, segments);
  s.set(currentLevel, 0);
}

void Draw(const kql::Self& s) {
  const int n = kql::Int(s.get(numLevels));
  const double level = kql::Num(s.get(currentLevel));
  // Segments sit sprite_width + 4 pixels apart; for example, a 12-pixel sprite puts them 16 pixels
  // apart.
  const double step = kql::Num(s.get(sprite_width)) + kql::Num(s.get(spaceBetween));
  const double left = kql::Num(s.get(x));
  for (int i = 0; i < n; ++i) {
    // A level of 3 lights segments 0, 1 and 2; a fractional level such as 2.5 lights segment 2 as
    // well.
    s.set(image_index, kql::Gt(level, i) ? 1 : 0);
    s.call(fn::draw_sprite_ext, s.get(sprite_index), s.get(image_index), left + i * step, s.get(y),
           s.get(image_xscale), s.get(image_yscale), s.get(image_angle), s.get(image_blend), s.get(image_alpha));
  }
}

void FollowEquippedLevel(const kql::Self& s, SlotNo slot) { s.set(currentLevel, EquippedLevel(s, SlotOf(slot))); }

}  // namespace levelbar
