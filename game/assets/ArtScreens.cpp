// The interface and the screens; see ArtScreens.h.
#include "ArtScreens.h"

#include <cmath>

#include "Art.h"

namespace game_assets {

// Frame 0 is an empty heart in shadow; any other frame is a full red heart with a highlight. Two
// discs and a downward triangle make the shape.
void PaintHeart(Canvas& c, int frame) {
  Rgba fill = frame ? Col(kRed) : Col(kShadow);
  c.Disc(8, 9, 6, fill);
  c.Disc(16, 9, 6, fill);
  c.Polygon({2, 11, 22, 11, 12, 22}, fill);
  if (frame) c.Rect(6, 6, 3, 2, Col(kSalmon));
  Outline(c, Col(kInk));
}

// The glyph case is slot * 4 + frame: for example, slot 2, frame 1 gives case 9, and 11 or above
// falls to the default. The glyph is drawn on its own canvas so that Outline rings only the glyph,
// not the panel. Slot indexes fills, so it must be 0 to 2.
void PaintSkillIcons(Canvas& c, int frame, int slot) {
  const int fills[3] = {kCrimson, kNavy, kForest};
  Panel(c, 0, 0, c.Width(), c.Height(), Col(fills[slot]), Col(kMist));
  Canvas glyph(32, 32);
  switch (slot * 4 + frame) {
    case 0: Star(glyph, 16, 16, 10, 4, 0, Col(kCyan)); break;                          // emergency shot
    case 1: glyph.Rect(2, 13, 28, 6, Col(kRose)); glyph.Rect(2, 15, 28, 2, Col(kWhite)); break;  // laser
    case 2: for (int k = 0; k < 5; ++k) glyph.Rect(16 - 3 - k * 2, 5 + k * 5, 6 + k * 4, 3, Col(kMist)); break;
    case 3: glyph.Disc(18, 16, 8, Col(kOrange)); glyph.Disc(10, 16, 5, Col(kRed)); break;  // fireball
    case 4: glyph.Polygon({7, 6, 25, 6, 25, 16, 16, 27, 7, 16}, Col(kSky)); break;       // shield
    case 5: glyph.Ring(16, 16, 12, 3, Col(kCyan)); glyph.Ring(16, 16, 6, 2, Col(kWhite)); break;  // pulse
    case 6: for (int k = 0; k < 4; ++k) glyph.Polygon({5.0f + k * 6, 28, 11.0f + k * 6, 28, 8.0f + k * 6, 10.0f + (k % 2) * 6}, Col(kOrange)); break;
    case 7: for (int k = 0; k < 4; ++k) { float a = k * 1.5708f; glyph.Line(16, 16, 16 + static_cast<int>(12 * std::cos(a)), 16 + static_cast<int>(12 * std::sin(a)), Col(kMist), 3); } break;
    case 8: glyph.Ring(16, 16, 11, 2, Col(kMint)); glyph.Ring(16, 16, 6, 2, Col(kCyan)); break;  // teleport
    case 9: glyph.Disc(16, 16, 10, Col(kSteel, 150)); glyph.Rect(10, 13, 4, 3, Col(kWhite)); glyph.Rect(18, 13, 4, 3, Col(kWhite)); break;
    case 10: glyph.Ring(16, 14, 10, 5, Col(kRed)); glyph.Rect(6, 14, 20, 12, kClear); glyph.Rect(6, 14, 5, 10, Col(kRed)); glyph.Rect(21, 14, 5, 10, Col(kRed)); break;
    default: for (int k = 0; k < 6; ++k) { float a = k * 1.047f; glyph.Line(16, 16, 16 + static_cast<int>(12 * std::cos(a)), 16 + static_cast<int>(12 * std::sin(a)), Col(kMint), 2); } break;
  }
  Outline(glyph, Col(kInk));
  c.Paste(glyph, (c.Width() - 32) / 2, (c.Height() - 32) / 2);
}

// Two nested 2-pixel frames, then tick marks every 16 pixels down the right inner side, from y 8
// to 4 pixels above the bottom.
void PaintEnergyBarFrame(Canvas& c, int) {
  // The frame the fill is drawn over: origin at its bottom centre.
  c.Frame(0, 0, c.Width(), c.Height(), Col(kMist), 2);
  c.Frame(2, 2, c.Width() - 4, c.Height() - 4, Col(kCoal), 2);
  for (int y = 8; y < c.Height() - 4; y += 16) c.Rect(c.Width() - 6, y, 3, 1, Col(kStone));
}

void PaintEnergyFill(Canvas& c, int) {
  using namespace energy_base;
  c.Fill(Col(kFill));
  c.Rect(2, 0, 3, c.Height(), Col(kShine));
}

// Frame 0 is an unlit graphite segment; any other frame lights it in hue with a translucent white
// highlight.
void PaintSegment(Canvas& c, int frame, int hue) {
  c.Rect(0, 0, c.Width(), c.Height(), Col(kCoal));
  c.Rect(2, 2, c.Width() - 4, c.Height() - 4, frame ? Col(hue) : Col(kGraphite));
  if (frame) c.Rect(3, 3, c.Width() - 6, 3, Col(kWhite, 160));
}

// A right-pointing triangle with its tip at the vertical middle and x w-4. Odd frames shift it 2
// pixels right, so alternating frames make it nudge.
void PaintArrowCursor(Canvas& c, int frame, int hue) {
  float h = c.Height() / 2.0f, w = static_cast<float>(c.Width());
  float nudge = static_cast<float>(frame % 2) * 2;
  c.Polygon({nudge, 2, w - 2 + nudge - 2, h, nudge, c.Height() - 2.0f}, Col(hue));
  Outline(c, Col(kInk));
}

// For each corner (sx, sy), a horizontal and a vertical arm 3 thick run in from that corner, set
// against the right or bottom edge when the flag is 1. Odd frames lengthen the arms from 12 to 14.
void PaintBracketCursor(Canvas& c, int frame, int hue) {
  int t = 3, len = 12 + (frame % 2) * 2, w = c.Width(), h = c.Height();
  Rgba col = Col(hue);
  for (int sx : {0, 1})
    for (int sy : {0, 1}) {
      int x = sx ? w - len : 0, y = sy ? h - t : 0;
      c.Rect(x, y, len, t, col);
      c.Rect(sx ? w - t : 0, sy ? h - len : 0, t, len, col);
    }
}

// The ink rect from y 4 down is the drop shadow. The panel is 4 pixels shorter, so at drop 0 its
// bottom 4 rows show the shadow, and the pressed frame sits 2 pixels lower on it. Frame indexes
// fills, so it must be 0 to 2.
void PaintButton(Canvas& c, int frame) {
  // Frame 0 pressed, 1 normal, 2 locked.
  const int fills[3] = {kNavy, kBlue, kGraphite};
  int drop = frame == 0 ? 2 : 0;
  c.Rect(0, 4, c.Width(), c.Height() - 4, Col(kInk));
  Panel(c, 0, drop, c.Width(), c.Height() - 4, Col(fills[frame]), Col(frame == 2 ? kStone : kSky));
  if (frame == 2) {
    c.Rect(c.Width() - 22, 12, 12, 10, Col(kSand));
    c.Ring(c.Width() - 16, 12, 5, 2, Col(kSand));
  }
}

// The title's baseline sits 10 plus the ascender below the top. A shadow copy goes 2 pixels right
// and down first. A null or empty title leaves a plain panel.
void PaintLabelledPanel(Canvas& c, const char* title, int titleSize, int fill, int border, uint8_t alpha) {
  Panel(c, 0, 0, c.Width(), c.Height(), Col(fill, alpha), Col(border));
  if (title && *title) {
    const RasterisedFont& f = Lettering(titleSize);
    DrawText(c, f, title, c.Width() / 2 + 2, 10 + f.ascender + 2, Col(kShadow), 1);
    DrawText(c, f, title, c.Width() / 2, 10 + f.ascender, Col(kWhite), 1);
  }
}

void PaintPromptBox(Canvas& c, const char* title, int fill, int border, int yesTip, int noTip, int row) {
  PaintLabelledPanel(c, title, 32, fill, border, 255);
  // Forces every pixel opaque, the translucent inner shadow line included, so the box hides
  // whatever lies behind it.
  for (int y = 0; y < c.Height(); ++y)  // the panel's shadow line too
    for (int x = 0; x < c.Width(); ++x) {
      Rgba p = c.At(x, y);
      p.a = 255;
      c.Set(x, y, p);
    }
  const RasterisedFont& f = Lettering(24);
  // row is the middle of the YES/NO line: the baseline is half the ascender below it, less 2. Each
  // word starts 8 pixels right of its tip x.
  const int baseline = row + f.ascender / 2 - 2;
  DrawText(c, f, "YES", yesTip + 8, baseline, Col(kWhite));
  DrawText(c, f, "NO", noTip + 8, baseline, Col(kWhite));
}

void PaintLettering(Canvas& c, const char* const* lines, int count, int size, int colour) {
  const RasterisedFont& f = Lettering(size);
  int total = count * f.lineHeight;
  // Centres the block vertically. For example, 3 lines of height 40 on a 200-high canvas put the
  // first baseline at (200 - 120) / 2 + ascender = 40 + ascender.
  int y = (c.Height() - total) / 2 + f.ascender;
  for (int i = 0; i < count; ++i, y += f.lineHeight) {
    DrawText(c, f, lines[i], c.Width() / 2 + 2, y + 2, Col(kSky), 1);
    DrawText(c, f, lines[i], c.Width() / 2, y, Col(colour), 1);
  }
}

// Labels are left-aligned at x 0, with the shadow at x 2; the baseline comes from rows[i] as in
// PaintPromptBox.
void PaintMenuRows(Canvas& c, const char* const* labels, const int* rows, int count, int size) {
  const RasterisedFont& f = Lettering(size);
  for (int i = 0; i < count; ++i) {
    const int baseline = rows[i] + f.ascender / 2 - 2;
    DrawText(c, f, labels[i], 2, baseline + 2, Col(kSky));
    DrawText(c, f, labels[i], 0, baseline, Col(kWhite));
  }
}

// The letters are two thirds of the canvas height. Six copies offset from 6 down to 1 pixel (navy
// for the farthest three, blue for the nearer three) build an extrusion under the face, which
// alternates gold and yellow by frame.
void PaintLogo(Canvas& c, int frame) {
  const RasterisedFont& f = Lettering(c.Height() * 2 / 3);
  int base = c.Height() / 2 + f.ascender / 2 - 4;
  for (int k = 6; k > 0; --k) DrawText(c, f, "TOLVIC", c.Width() / 2 + k, base + k, Col(k > 3 ? kNavy : kBlue), 1);
  DrawText(c, f, "TOLVIC", c.Width() / 2, base, Col(frame % 2 ? kYellow : kGold), 1);
}

void PaintTitleBackground(Canvas& c, int) {
  c.Fill(Col(kNight));
  for (int y = 0; y < c.Height(); y += 16)
    for (int x = (y / 16 % 2) * 8; x < c.Width(); x += 16) c.Set(x, y, Col(kNavy));
  c.Set(c.Width() / 3, c.Height() / 4, Col(kWhite));
  c.Set(c.Width() * 3 / 4, c.Height() * 2 / 3, Col(kSky));
}

void PaintMenuBackground(Canvas& c, int) {
  // Drawn 64 times its size: a coarse two-tone check.
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) c.Set(x, y, Col((x + y) % 2 ? kNight : kShadow));
}

// Dots go at k*97 and k*53 modulo the size, giving the same scatter every run. Dots 0, 3, 6 and so
// on are sky; the rest are white.
void PaintSplash(Canvas& c, int) {
  c.Fill(Col(kNight));
  for (int k = 0; k < 40; ++k) c.Set((k * 97) % c.Width(), (k * 53) % c.Height(), Col(k % 3 ? kWhite : kSky));
  const char* lines[] = {"A ZUVA GAMES PRODUCTION"};
  const RasterisedFont& f = Lettering(16);
  DrawText(c, f, lines[0], c.Width() / 2, c.Height() - 30, Col(kMist), 1);
}

// The dead hero is recoloured to palette 1 and enlarged four times into a 128-pixel square. Cause
// indexes words, so it must be 0 to 2, though any value other than 0 or 1 draws the void.
void PaintGameOverScene(Canvas& c, int cause) {
  // 0 the barrier, 1 an enemy, 2 a void hole.
  c.Fill(Col(kShadow));
  c.Frame(0, 0, c.Width(), c.Height(), Col(kMist), 3);
  Canvas hero(32, 32);
  PaintHeroDead(hero, 0, false);
  LookAsDefault(hero);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (hero.At(x, y).a) c.Rect(c.Width() / 2 - 64 + x * 4, c.Height() / 2 - 40 + y * 4, 4, 4, hero.At(x, y));
  if (cause == 0) {
    // Rows where y % 4 is 0 are magenta and the rest purple, inside the 3-pixel frame.
    for (int y = c.Height() - 60; y < c.Height() - 3; ++y) c.Rect(3, y, c.Width() - 6, 1, Col(y % 4 ? kPurple : kMagenta, 220));
  } else if (cause == 1) {
    Canvas enemy(32, 32);
    PaintEnemy(enemy, 1, 0);
    c.Paste(enemy, 40, 40);
    c.Paste(enemy, c.Width() - 72, 60);
  } else {
    c.Disc(c.Width() / 2.0f, c.Height() - 50.0f, 60, Col(kPlum));
    c.Disc(c.Width() / 2.0f, c.Height() - 50.0f, 40, Col(kInk));
  }
  const char* words[] = {"KNOCKED OUT BY THE BARRIER", "KNOCKED OUT BY AN ENEMY", "LOST IN THE VOID"};
  const RasterisedFont& f = Lettering(18);
  DrawText(c, f, words[cause], c.Width() / 2, 34, Col(kWhite), 1);
}

// Frame indexes captions and skies, so it must be 0 to 6. The hero turns back or front by parity
// and rises 12 pixels per frame. On frames 2 to 4 the purple flood's top climbs 20 pixels per
// frame from 40 above the bottom.
void PaintCutscene(Canvas& c, int frame) {
  const char* captions[7] = {"LONG AGO, THE TOWER ROSE.", "TOLVIC LIVED AT ITS FOOT.", "ONE NIGHT THE BARRIER WOKE.",
                             "IT CLIMBED, SWALLOWING ALL.", "THE ONLY WAY WAS UP.",     "STARS LIGHT THE PATH.",
                             "CLIMB, TOLVIC. CLIMB!"};
  const int skies[7] = {kNavy, kNight, kPlum, kWine, kNavy, kNight, kBlue};
  c.Fill(Col(skies[frame]));
  // A tower of wall blocks and the hero.
  Canvas wall(32, 32);
  PaintWall(wall, frame % 5, 14);
  for (int y = 40; y < c.Height() - 40; y += 32) {
    c.Paste(wall, c.Width() / 2 - 48, y);
    c.Paste(wall, c.Width() / 2 + 16, y);
  }
  Canvas hero(32, 32);
  PaintHero(hero, frame % 2 ? 0 : 2, false);
  LookAsDefault(hero);
  c.Paste(hero, c.Width() / 2 - 16, c.Height() - 72 - frame * 12);
  if (frame >= 2 && frame <= 4)
    for (int y = c.Height() - 40 - (frame - 2) * 20; y < c.Height(); ++y) c.Rect(0, y, c.Width(), 1, Col(kPurple, 200));
  const RasterisedFont& f = Lettering(14);
  c.Rect(0, c.Height() - 26, c.Width(), 26, Col(kInk, 200));
  DrawText(c, f, captions[frame], c.Width() / 2, c.Height() - 8, Col(kWhite), 1);
}

// t is the covered share. When closing, frame 0 of 10 covers 0.1 and the last frame covers 1.0.
// When opening, frame 0 covers 1.0 and the last frame still covers 1/frames.
void PaintTransition(Canvas& c, int frame, int frames, bool closing, int style) {
  float t = static_cast<float>(frame + 1) / frames;
  if (!closing) t = 1.0f - static_cast<float>(frame) / frames;
  int w = c.Width(), h = c.Height();
  Rgba ink = Col(kInk);
  switch (style % 3) {
    case 0:  // bars from the sides
      c.Rect(0, 0, static_cast<int>(w / 2.0f * t + 0.5f), h, ink);
      c.Rect(w - static_cast<int>(w / 2.0f * t + 0.5f), 0, static_cast<int>(w / 2.0f * t + 0.5f), h, ink);
      break;
    case 1:  // a shrinking iris
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Scaling dy by 1.6 squashes the iris vertically. Pixels beyond radius (1 - t) * 0.6 * w
          // turn ink.
          float dx = x - w / 2.0f, dy = (y - h / 2.0f) * 1.6f;
          if (std::sqrt(dx * dx + dy * dy) > (1.0f - t) * w * 0.6f) c.Set(x, y, ink);
        }
      break;
    case 2:  // blinds
      // Each 12-row band fills from its top by 12 * t rows, rounded.
      for (int y = 0; y < h; y += 12) c.Rect(0, y, w, static_cast<int>(12 * t + 0.5f), ink);
      break;
  }
}

void PaintFade(Canvas& c, int frame, int frames, bool toBlack) {
  // t runs from 0 at frame 0 to 1 at frame frames-1; fading in reverses it.
  float t = static_cast<float>(frame) / (frames - 1);
  if (!toBlack) t = 1.0f - t;
  c.Fill(Col(kBlack, static_cast<uint8_t>(255 * t)));
}

void PaintSmallStar(Canvas& c, int frame, float radius) {
  float cx = c.Width() / 2.0f;
  // The centre uses half the width on both axes, so the canvas is taken as square. Odd frames dim
  // the star to alpha 200, and radii above 2 add a faint cross.
  c.Disc(cx, cx, radius, Col(kWhite, static_cast<uint8_t>(frame % 2 ? 200 : 255)));
  if (radius > 2) {
    c.Rect(static_cast<int>(cx) - 1, 0, 2, c.Height(), Col(kWhite, 120));
    c.Rect(0, static_cast<int>(cx) - 1, c.Width(), 2, Col(kWhite, 120));
  }
}

void PaintNebula(Canvas& c, int, int hue) {
  float cx = c.Width() / 2.0f;
  // Eight discs are drawn from largest to smallest, each shifted by k, with alpha rising as they
  // shrink: 12 at k 8, 54 at k 1.
  for (int k = 8; k > 0; --k) c.Disc(cx + (k % 3) * 4 - 4, cx + (k % 2) * 6 - 3, cx * k / 8.0f, Col(hue, static_cast<uint8_t>(12 + (8 - k) * 6)));
}

void PaintIcon(Canvas& c, int frame, int which) {
  float cx = c.Width() / 2.0f, cy = c.Height() / 2.0f;
  // Values of which from 8 up draw a plain frame. Only the glow reads frame, cycling its alpha
  // through 60, 100 and 140.
  switch (which) {
    case 0: c.Disc(cx, cy, cx - 2, Col(kGold)); c.Rect(static_cast<int>(cx) - 1, 4, 2, c.Height() - 8, Col(kYellow)); break;  // coin
    case 1: Star(c, cx, cy, cx - 1, cx / 2.2f, 0, Col(kYellow)); break;  // star
    case 2: c.Polygon({2, cy, cx, 2, c.Width() - 2.0f, cy}, Col(kWhite)); break;  // up arrow
    case 3: c.Polygon({2, cy, cx, c.Height() - 2.0f, c.Width() - 2.0f, cy}, Col(kWhite)); break;  // down arrow
    case 4: c.Line(3, static_cast<int>(cy), static_cast<int>(cx) - 2, c.Height() - 5, Col(kGreen), 3); c.Line(static_cast<int>(cx) - 2, c.Height() - 5, c.Width() - 3, 4, Col(kGreen), 3); break;  // check
    case 5: c.Rect(4, static_cast<int>(cy), c.Width() - 8, c.Height() / 2 - 2, Col(kSand)); c.Ring(cx, cy, cx / 2, 3, Col(kSand)); break;  // lock
    case 6: c.Disc(cx, cy, cx - 1, Col(kWhite, static_cast<uint8_t>(60 + 40 * (frame % 3)))); break;  // glow
    case 7: for (int k = 0; k < 4; ++k) c.Rect(2 + k * 5, c.Height() - 4 - k * 3, 3, 3, Col(kSand, 180)); break;  // dust
    default: c.Frame(0, 0, c.Width(), c.Height(), Col(kMist), 2); break;  // frame
  }
  Outline(c, Col(kInk));
}

}  // namespace game_assets
