// The hero oTolvic: one 16-pixel grid step at the controller's pace, stopped by the border tiles,
// the wall pieces and the side blocks; the world scrolled by a step whenever the hero leaves its
// band of rows 27 to 35; the blink of invincibility and the stealth half-transparency; and, once
// knocked out, the wait for the key that leaves the run.
#include <cmath>

#include "Hero.h"
#include "game/Play.h"

namespace {

using namespace hero;

const kql::Var totalPlays("totalPlays");


constexpr int kUp = 0, kRight = 1, kDown = 2, kLeft = 3;
constexpr int kTopRow = 27, kBottomRow = 35;

double Get(const kql::Self& s, const kql::Var& v) { return kql::Num(s.get(v)); }

// A tile of the collision map at the point: any cell data but 0, the edge of the map (-1) too.
bool TileAt(const kql::Self& s, double px, double py) {
  return !kql::Eq(kql::Num(s.call(fn::tilemap_get_at_pixel, s.get(tilemapBorder), px, py)), 0);
}

// Stops the horizontal step at a border tile, flush against it on the 32-pixel tile grid.
void BorderHorizontal(kql::Self& s) {
  const double h = Get(s, hsp), px = Get(s, x);
  const double edge = h > 0 ? Get(s, bbox_right) : Get(s, bbox_left);
  if (!TileAt(s, edge + h, Get(s, bbox_top)) && !TileAt(s, edge + h, Get(s, bbox_bottom))) return;
  if (h > 0)
    s.set(x, px - std::fmod(px, 32) + 31 - (Get(s, bbox_right) - px));
  else
    s.set(x, px - std::fmod(px, 32) - (Get(s, bbox_left) - px));
  s.set(hsp, 0);
}

// The same on the vertical axis, from the box after the horizontal correction.
void BorderVertical(kql::Self& s) {
  const double v = Get(s, vsp), py = Get(s, y);
  const double edge = v > 0 ? Get(s, bbox_bottom) : Get(s, bbox_top);
  if (!TileAt(s, Get(s, bbox_left), edge + v) && !TileAt(s, Get(s, bbox_right), edge + v)) return;
  if (v > 0)
    s.set(y, py - std::fmod(py, 32) + 31 - (Get(s, bbox_bottom) - py));
  else
    s.set(y, py - std::fmod(py, 32) - (Get(s, bbox_top) - py));
  s.set(vsp, 0);
}

// Stops the step at instances of a blocking object: a diagonal step tries its target first, then
// slides along whichever axis is free; a straight step blocked at its target stops.
void Block(kql::Self& s, int object) {
  const double h = Get(s, hsp), v = Get(s, vsp), px = Get(s, x), py = Get(s, y);
  auto hit = [&](double tx, double ty) { return kql::Truth(s.call(fn::place_meeting, tx, ty, object)); };
  if (h != 0 && v != 0) {
    if (!hit(px + h, py + v)) return;
    if (hit(px, py + v)) {
      if (hit(px + h, py)) s.set(hsp, 0);
      s.set(vsp, 0);
    } else {
      s.set(hsp, 0);
    }
  } else if (hit(px + h, py + v)) {
    s.set(hsp, 0);
    s.set(vsp, 0);
  }
}

int FacingOf(double right, double left, double down, double up, int otherwise) {
  if (right) return kRight;
  if (left) return kLeft;
  if (down) return kDown;
  if (up) return kUp;
  return otherwise;
}

// The dead hero: once alarm 0 has shown the dead figure, confirm or pause leaves the run.
void DeadStep(kql::Self& s) {
  if (!kql::Eq(Get(s, sprite_index), Get(s, myDeathSprite))) return;
  s.set(image_speed, 0);
  constexpr int controller = obj::oController;
  if (kql::Truth(s.get(controller, key_pause)) || kql::Truth(s.get(controller, key_confirm)))
    s.script(kql_Script_GameOver);
}

void Move(kql::Self& s) {
  constexpr int controller = obj::oController;
  BorderHorizontal(s);
  BorderVertical(s);
  Block(s, obj::oWall);
  Block(s, obj::oWallBigSide);
  const double h = Get(s, hsp), v = Get(s, vsp);
  if (h != 0 || v != 0) s.set(didIMove, kql::Bool(true));
  s.set(x, Get(s, x) + h);
  s.set(y, Get(s, y) + v);
  s.set(facing, FacingOf(h > 0, h < 0, v > 0, v < 0, kql::Int(s.get(lastfacing))));
  s.set(lastfacing, s.get(facing));
  s.set(controller, move_cooldown, s.get(max_move_cooldown));
}

}  // namespace

KQL_EVENT_FN(kql_Object_oTolvic_Create_0) {
  kql::Self s(self, other);
  constexpr int record = obj::oPermanentRecord;
  s.set(record, totalPlays, s.get(record, totalPlays) + 1);
  s.set(hsp, 0);
  s.set(vsp, 0);
  s.set(max_move_cooldown, 10);
  s.set(move_speed, 16);
  s.set(tilemapBorder, s.call(fn::layer_tilemap_get_id, "tilesBorderCollide"));
  s.set(invincibleFromHit, kql::Bool(false));
  s.set(invincibleCooldown, 120);
  s.set(invCooldownTimer, 0);
  s.set(damageflash, 0);
  s.set(facing, kDown);
  s.set(lastfacing, kDown);
  s.set(didIMove, kql::Bool(false));
  const bool second = kql::Eq(Num(s, record, character), 1);
  s.set(myPalSprite, second ? spr::sTolvic2Pal : spr::sTolvicPal);
  s.set(myDeathSprite, second ? spr::sTolvic2Dead : spr::sTolvicDead);
  s.set(myDieSprite, second ? spr::sTolvic2KO : spr::sTolvicKO);
  s.set(sprite_index, second ? spr::sTolvic2 : spr::sTolvic);
}

KQL_EVENT_FN(kql_Object_oTolvic_Step_0) {
  kql::Self s(self, other);
  constexpr int controller = obj::oController;
  if (play::HeroDead(s)) {
    DeadStep(s);
    return;
  }
  s.set(image_index, s.get(facing));
  if (play::TimeStopped(s)) return;
  s.set(didIMove, kql::Bool(false));
  const double timer = Get(s, invCooldownTimer);
  if (kql::Eq(timer, 0)) s.set(invincibleFromHit, kql::Bool(false));
  if (kql::Gt(timer, 0)) s.set(invCooldownTimer, timer - 1);

  const bool ready = kql::Eq(Num(s, controller, move_cooldown), 0);
  if (ready) {
    const double r = Num(s, controller, key_right), l = Num(s, controller, key_left);
    const double d = Num(s, controller, key_down), u = Num(s, controller, key_up);
    s.set(hsp, (r - l) * Get(s, move_speed));
    s.set(vsp, (d - u) * Get(s, move_speed));
    s.set(facing, FacingOf(kql::Truth(s.get(controller, key_right)), kql::Truth(s.get(controller, key_left)),
                           kql::Truth(s.get(controller, key_down)), kql::Truth(s.get(controller, key_up)),
                           kql::Int(s.get(facing))));
    s.set(lastfacing, s.get(facing));
  }
  if (ready && (!kql::Eq(Get(s, hsp), 0) || !kql::Eq(Get(s, vsp), 0))) Move(s);

  // Push-out: a hero inside a solid instance is carried by the ground, or lifted a grid step.
  if (!kql::Truth(s.call(fn::place_free, s.get(x), s.get(y)))) {
    const double gv = Num(s, obj::oGroundMover, vsp), gh = Num(s, obj::oGroundMover, hsp);
    if (gv != 0) s.set(y, Get(s, y) + gv);
    if (gh != 0) s.set(x, Get(s, x) + gh);
    if (gv == 0 && gh == 0) s.set(y, Get(s, y) - Get(s, move_speed));
  }

  // Scrolling: back into the band, the world shifted with the hero.
  const kql::Value cell = s.script(kql_Script_FindTolvicGridLoc);
  const double row = kql::Num(s.call(fn::array_get, cell, 1));
  const double speed = Get(s, move_speed);
  if (kql::Lt(row, kTopRow)) {
    s.set(vsp, speed);
    s.set(y, Get(s, y) + speed);
    s.script(kql_Script_MoveWorld, 0, speed);
  } else if (kql::Gt(row, kBottomRow)) {
    s.set(vsp, -speed);
    s.set(y, Get(s, y) - speed);
    s.script(kql_Script_MoveWorld, 0, -speed);
  }
}

// Alarm 0: the knock-out second is over; the dead figure shows.
KQL_EVENT_FN(kql_Object_oTolvic_Alarm_0) {
  kql::Self s(self, other);
  s.set(sprite_index, s.get(myDeathSprite));
}

// Draw (also paused and dead): blinking while invincible after a hit (5 frames half, 5 whole),
// else half-transparent in stealth mode; in the player's palette.
KQL_EVENT_FN(kql_Object_oTolvic_Draw_0) {
  kql::Self s(self, other);
  if (kql::Truth(s.get(invincibleFromHit))) {
    s.set(damageflash, Get(s, damageflash) + 1);
    s.set(image_alpha, kql::Le(Get(s, damageflash), 5) ? 0.5 : 1.0);
    if (kql::Ge(Get(s, damageflash), 10)) s.set(damageflash, 0);
  } else {
    s.set(image_alpha, kql::Truth(s.call(fn::instance_exists, obj::oSupportInvisible)) ? 0.5 : 1.0);
  }
  play::DrawSelfSwapped(s, s.get(myPalSprite), s.get(obj::oPermanentRecord, tolvicPalNo));
}
