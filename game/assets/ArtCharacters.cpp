// The characters: the hero in its two forms (facings, knock-out, dead figure, hub dolls and auras)
// and the seven enemy kinds. All are drawn in the base colours of their palette sheets (Art.h) so
// the palette swap recolours them.
#include <cmath>

#include "Art.h"

namespace game_assets {

namespace {

// The hero on a 32 x 32 cell, facing 0 up, 1 right, 2 down, 3 left. The second character wears a
// pointed hood instead of the round antenna.
void DrawHeroAt(Canvas& c, int ox, int oy, int facing, bool second, float squash) {
  using namespace hero_base;
  float cy = oy + 19 + squash;
  c.Disc(ox + 16, cy, 11, kMain);
  c.Rect(ox + 5, static_cast<int>(cy) + 2, 22, 8, kClear);
  c.Disc(ox + 16, cy + 1, 10, kMain);
  c.Rect(ox + 7, static_cast<int>(cy) + 4, 18, 6, kShade);
  // Feet.
  c.Rect(ox + 9, oy + 28, 5, 3, kShade);
  c.Rect(ox + 18, oy + 28, 5, 3, kShade);
  if (second) {
    c.Polygon({ox + 8.0f, cy - 6, ox + 24.0f, cy - 6, ox + 16.0f, oy + 2.0f}, kMain);
    c.Disc(ox + 16, oy + 3, 2, kAccent);
  } else {
    c.Line(ox + 16, static_cast<int>(cy) - 11, ox + 16, oy + 4, kShade);
    c.Disc(ox + 16, oy + 4, 2.5f, kAccent);
  }
  // The face band shows from every side but the back.
  int faceY = static_cast<int>(cy) - 5;
  switch (facing) {
    case 0:  // back: a pack
      c.Rect(ox + 11, faceY + 2, 10, 8, kAccent);
      c.Rect(ox + 12, faceY + 3, 8, 2, kShade);
      break;
    case 2:  // front
      c.Rect(ox + 8, faceY, 16, 7, kSkin);
      c.Rect(ox + 11, faceY + 2, 3, 4, kEye);
      c.Rect(ox + 18, faceY + 2, 3, 4, kEye);
      c.Set(ox + 12, faceY + 4, kOutline);
      c.Set(ox + 19, faceY + 4, kOutline);
      break;
    case 1:
    case 3: {  // side
      bool right = facing == 1;
      int fx = right ? ox + 14 : ox + 6;
      c.Rect(fx, faceY, 12, 7, kSkin);
      int ex = right ? ox + 21 : ox + 8;
      c.Rect(ex, faceY + 2, 3, 4, kEye);
      c.Set(right ? ex + 2 : ex, faceY + 4, kOutline);
      c.Rect(right ? ox + 6 : ox + 22, faceY + 3, 4, 6, kAccent);
      break;
    }
  }
}

void Upscale(Canvas& dst, const Canvas& src, int factor, int ox, int oy) {
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) {
      Rgba p = src.At(x, y);
      if (p.a) dst.Rect(ox + x * factor, oy + y * factor, factor, factor, p);
    }
}

}  // namespace

void PaintHero(Canvas& c, int facing, bool second) {
  using namespace hero_base;
  DrawHeroAt(c, 0, 0, facing, second, 0);
  Outline(c, kOutline);
}

void PaintHeroKnockOut(Canvas& c, int frame, bool second) {
  using namespace hero_base;
  // Spins through the facings and sinks.
  Canvas body(32, 32);
  DrawHeroAt(body, 0, 0, frame % 4, second, static_cast<float>(frame));
  Outline(body, kOutline);
  c.Paste(body, 0, 0);
  for (int k = 0; k < 3; ++k) {
    float a = static_cast<float>(frame) * 0.9f + k * 2.1f;
    Star(c, 16 + 10 * std::cos(a), 6 + 3 * std::sin(a), 3, 1.3f, a, kAccent);
  }
}

void PaintHeroDead(Canvas& c, int, bool second) {
  using namespace hero_base;
  // Lying on its back, eyes crossed.
  c.Disc(16, 22, 10, kMain);
  c.Rect(6, 24, 20, 6, kShade);
  c.Rect(9, 17, 14, 6, kSkin);
  for (int ex : {11, 18}) {
    c.Line(ex, 18, ex + 2, 21, kOutline);
    c.Line(ex + 2, 18, ex, 21, kOutline);
  }
  if (second) c.Polygon({24.0f, 18.0f, 31.0f, 24.0f, 24.0f, 27.0f}, kMain);
  else c.Disc(28, 20, 2.5f, kAccent);
  Outline(c, kOutline);
}

void PaintDoll(Canvas& c, bool second, bool large) {
  Canvas hero(32, 32);
  PaintHero(hero, 2, second);
  int factor = large ? 4 : 3;
  Upscale(c, hero, factor, (c.Width() - 32 * factor) / 2, (c.Height() - 32 * factor) / 2);
}

void LookAsDefault(Canvas& c) {
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x)
      for (int r = 0; r < 6; ++r)
        if (c.At(x, y) == hero_base::kAll[r]) c.Set(x, y, Col(kHeroPalettes[0][r]));
}

void PaintAura(Canvas& c, bool second) {
  float cx = c.Width() / 2.0f, cy = c.Height() / 2.0f;
  int hue = second ? kMagenta : kSky;
  for (int k = 0; k < 6; ++k) c.Ring(cx, cy, cx - k * 6.0f, 3, Col(hue, static_cast<uint8_t>(40 + k * 30)));
  for (int k = 0; k < 8; ++k) {
    float a = k * 0.785398f;
    Star(c, cx + (cx - 8) * std::cos(a), cy + (cy - 8) * std::sin(a), 5, 2, a, Col(kWhite, 200));
  }
}

void PaintEnemy(Canvas& c, int kind, int frame) {
  using namespace enemy_base;
  const Rgba main = Col(kMain), shade = Col(kShade), eye = Col(kEye), pupil = Col(kPupil);
  float bob = frame % 2 ? 1.0f : 0.0f;
  auto eyes = [&](int y, int lx, int rx, int look) {
    for (int ex : {lx, rx}) {
      c.Rect(ex, y, 5, 5, eye);
      c.Rect(ex + 1 + look, y + 1, 2, 3, pupil);
    }
  };
  switch (kind) {
    case 0:  // wanderer: a round blob on little feet
      c.Disc(16, 16 + bob, 12, main);
      c.Rect(6, 20 + static_cast<int>(bob), 20, 6, shade);
      c.Disc(16, 15 + bob, 10, main);
      c.Rect(8 + 2 * (frame % 2), 27, 5, 4, shade);
      c.Rect(19 - 2 * (frame % 2), 27, 5, 4, shade);
      eyes(11 + static_cast<int>(bob), 9, 18, 1);
      break;
    case 1:  // chaser: a spiked diamond with a frown
      c.Polygon({16, 2, 30, 16, 16, 30, 2, 16}, main);
      c.Polygon({16, 16, 30, 16, 16, 30, 2, 16}, shade);
      for (int k = 0; k < 4; ++k) {
        float a = k * 1.5708f + 0.785f;
        c.Polygon({16 + 9 * std::cos(a) - 2, 16 + 9 * std::sin(a), 16 + 15 * std::cos(a), 16 + 15 * std::sin(a),
                   16 + 9 * std::cos(a) + 2, 16 + 9 * std::sin(a) + 2},
                  shade);
      }
      eyes(10, 9, 18, frame % 2);
      c.Line(8, 9, 14, 11, pupil);
      c.Line(24, 9, 18, 11, pupil);
      break;
    case 2:  // bashful: a shy ghost with a wavy hem
      c.Disc(16, 13, 11, main);
      c.Rect(5, 13, 22, 12, main);
      for (int k = 0; k < 4; ++k) c.Disc(7.5f + k * 5.5f, 25 + (k + frame) % 2, 3, main);
      c.Rect(5, 21, 22, 3, shade);
      eyes(10, 8, 16, -1);
      c.Rect(8, 17, 3, 2, Col(enemy_base::kMain));
      break;
    case 3:  // ambusher: a square jaw full of teeth
      c.Rect(4, 5, 24, 22, main);
      c.Rect(4, 18, 24, 9, shade);
      c.Rect(7, 18, 18, 6, pupil);
      for (int k = 0; k < 4; ++k) c.Polygon({8.0f + k * 4.5f, 18, 12.0f + k * 4.5f, 18, 10.0f + k * 4.5f, 21.0f + frame % 2}, eye);
      eyes(8, 8, 19, 0);
      c.Rect(4, 27, 6, 4, shade);
      c.Rect(22, 27, 6, 4, shade);
      break;
    case 4:  // pokey: a ball of spikes
      Star(c, 16, 16, 15, 9, frame * 0.3f, shade);
      c.Disc(16, 16, 9, main);
      eyes(12, 10, 17, 0);
      break;
    case 5:  // conga: a caterpillar segment with antennae
      c.Disc(16, 17, 11, main);
      c.Rect(5, 19, 22, 5, shade);
      c.Line(11, 7, 8, 2, shade);
      c.Line(21, 7, 24, 2, shade);
      c.Disc(8, 2.5f, 2, main);
      c.Disc(24, 2.5f, 2, main);
      for (int k = 0; k < 3; ++k) c.Rect(8 + k * 6, 27 + (k + frame) % 2, 3, 4, shade);
      eyes(12, 9, 18, -1);
      break;
    case 6: {  // sleepy: frame 0 asleep, frame 1 awake
      c.Disc(16, 18, 12, main);
      c.Rect(4, 21, 24, 9, shade);
      c.Disc(16, 17, 11, main);
      if (frame == 0) {
        c.Rect(8, 15, 6, 2, pupil);
        c.Rect(18, 15, 6, 2, pupil);
        c.Line(24, 3, 29, 3, eye);
        c.Line(29, 3, 24, 8, eye);
        c.Line(24, 8, 29, 8, eye);
      } else {
        eyes(12, 8, 18, 0);
        c.Rect(13, 22, 6, 3, pupil);
      }
      break;
    }
  }
  Outline(c, Col(kOutline));
}

}  // namespace game_assets
