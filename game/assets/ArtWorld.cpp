// The world: wall pieces and side blocks, the border tiles, the pickups, the barrier, the enemies'
// shots and bursts, and the skills' effects.
#include <cmath>

#include "Art.h"
#include "ArtWorld.h"

namespace game_assets {

namespace {

// Which sides of a wall piece join a neighbour, by frame (the autotile's numbering).
struct Joins {
  bool up, down, left, right;
};
// Looked up by the frame masked to four bits in PaintWall; entry 14 joins on all four sides and
// entry 15 on none, so a piece with no neighbours gets an edge on every side.
constexpr Joins kJoins[16] = {
    {false, true, true, true}, {true, true, true, false}, {false, true, false, true}, {false, true, true, false},
    {true, true, false, true}, {true, false, true, true}, {true, false, false, true}, {true, false, true, false},
    {false, false, true, true}, {true, true, false, false}, {true, false, false, false}, {false, true, false, false},
    {false, false, true, false}, {false, false, false, true}, {true, true, true, true}, {false, false, false, false},
};

// Paints a 32 by 32 face: a kFace fill, then dark and light marks for the style. A style outside 0
// to 4 leaves the plain fill.
void WallTexture(Canvas& c, int style) {
  using namespace wall_base;
  c.Fill(Col(kFace));
  switch (style) {
    case 0:  // bricks
      // Four courses of 8 rows, each with its mortar line on its last row. Joints fall every 16
      // pixels and move 8 pixels on odd courses so the bricks stagger: course 0 has joints at x 0
      // and 16, course 1 at x 8 and 24.
      for (int row = 0; row < 4; ++row) {
        c.Rect(0, row * 8 + 7, 32, 1, Col(kDark));
        for (int x = (row % 2) * 8; x < 32; x += 16) c.Rect(x, row * 8, 1, 7, Col(kDark));
      }
      break;
    case 1:  // large stones
      c.Rect(0, 15, 32, 2, Col(kDark));
      c.Rect(12, 0, 2, 15, Col(kDark));
      c.Rect(22, 17, 2, 15, Col(kDark));
      c.Rect(2, 2, 8, 2, Col(kLight));
      c.Rect(16, 19, 4, 2, Col(kLight));
      break;
    case 2:  // crystal facets
      c.Polygon({0, 0, 16, 0, 0, 16}, Col(kLight));
      c.Polygon({32, 32, 16, 32, 32, 16}, Col(kDark));
      c.Line(0, 31, 31, 0, Col(kDark));
      break;
    case 3:  // riveted plates
      c.Frame(2, 2, 28, 28, Col(kDark));
      for (int x : {5, 26})
        for (int y : {5, 26}) c.Rect(x, y, 2, 2, Col(kLight));
      c.Rect(8, 15, 16, 2, Col(kDark));
      break;
    case 4:  // planks with vines
      for (int x = 0; x < 32; x += 8) c.Rect(x, 0, 1, 32, Col(kDark));
      // One vine dot on every third row at x (y * 7) % 32. For example, row 6 gets x 10 and row 15
      // gets x 105 % 32 = 9.
      for (int y = 0; y < 32; y += 3) c.Set((y * 7) % 32, y, Col(kLight));
      c.Line(3, 0, 9, 31, Col(kLight));
      break;
  }
}

}  // namespace

// The texture is painted first and the edges over it, so an unjoined side's lip hides any texture
// marks beneath it.
void PaintWall(Canvas& c, int style, int frame) {
  using namespace wall_base;
  WallTexture(c, style);
  // Masking keeps the index inside the 16 entries, so frame 17 reuses entry 1.
  const Joins& j = kJoins[frame & 15];
  // An unjoined side shows its edge: a light lip and a dark rim.
  if (!j.up) {
    c.Rect(0, 0, 32, 3, Col(kEdge));
    c.Rect(0, 0, 32, 1, Col(kLight));
  }
  if (!j.down) {
    c.Rect(0, 29, 32, 3, Col(kEdge));
    c.Rect(0, 31, 32, 1, Col(kDark));
  }
  // Left and right are painted after top and bottom, so at a corner the vertical rims lie over the
  // horizontal ones.
  if (!j.left) {
    c.Rect(0, 0, 3, 32, Col(kEdge));
    c.Rect(0, 0, 1, 32, Col(kLight));
  }
  if (!j.right) {
    c.Rect(29, 0, 3, 32, Col(kEdge));
    c.Rect(31, 0, 1, 32, Col(kDark));
  }
}

// Covers the whole canvas in 32-pixel cells, whatever its size. Each cell gets a frame inset by
// one pixel and a light notch near its top-left.
void PaintWallBigSide(Canvas& c, int) {
  using namespace wall_base;
  c.Fill(Col(kDark));
  for (int y = 0; y < c.Height(); y += 32)
    for (int x = 0; x < c.Width(); x += 32) {
      c.Frame(x + 1, y + 1, 30, 30, Col(kEdge));
      c.Rect(x + 4, y + 4, 6, 2, Col(kLight));
    }
}

void PaintBorderTiles(Canvas& c, int) {
  // Tile 1 is the frame around the playfield. A tile map never draws tile 0, but a sample straying
  // past tile 1's left edge reads it: it repeats that edge's colour, which keeps the whole image
  // opaque and lets the border draw without blending.
  c.Rect(0, 0, 32, 32, Col(kGraphite));
  c.Rect(32, 0, 32, 32, Col(kCoal));
  c.Frame(32, 0, 32, 32, Col(kGraphite), 2);
  // Four studs on tile 1's diagonal, 7 pixels apart, at (36,4), (43,11), (50,18) and (57,25), all
  // inside the tile's 32 to 63 columns.
  for (int k = 0; k < 4; ++k) c.Rect(36 + k * 7, 4 + k * 7, 3, 3, Col(kStone));
}

// ---- Pickups ------------------------------------------------------------------------------------

void PaintPower(Canvas& c, int frame) {
  // The star turns 0.314 radians per frame, and the glow's radius alternates between 9 and 10.
  float spin = frame * 0.314f;
  c.Disc(16, 16, 9 + (frame % 2), Col(kYellow, 70));
  Star(c, 16, 16, 11, 5, spin, Col(kGold));
  Star(c, 16, 15, 8, 3.5f, spin, Col(kYellow));
  Outline(c, Col(kRust));
}

void PaintCoin(Canvas& c, int frame) {
  // A coin turning: its width follows the frame.
  const float widths[4] = {10, 7, 2, 7};
  float w = widths[frame % 4];
  // An ellipse test at pixel centres with half-width w and half-height 10.5 about (16,16); rows 6
  // to 26 span that height. At frame 2 (w 2) the middle row fills x 14 to 17. The part left of dx
  // -0.3 is amber, the rest gold.
  for (int y = 6; y < 27; ++y)
    for (int x = 0; x < 32; ++x) {
      float dx = (x + 0.5f - 16) / w, dy = (y + 0.5f - 16) / 10.5f;
      if (dx * dx + dy * dy <= 1) c.Set(x, y, Col(dx < -0.3f ? kAmber : kGold));
    }
  // The stripe is drawn only for half-widths 10 and 7; the edge-on frame has none.
  if (w > 5) c.Rect(15, 11, 2, 10, Col(kYellow));
  Outline(c, Col(kRust));
}

void PaintPowerUp(Canvas& c, int frame, int slot) {
  // slot indexes this array directly, so it must be 0, 1 or 2.
  const int colours[3] = {kRed, kBlue, kGreen};
  c.Disc(16, 16, 12, Col(colours[slot]));
  c.Ring(16, 16, 12, 2, Col(kWhite, static_cast<uint8_t>(frame % 2 ? 255 : 180)));
  Rgba w = Col(kWhite);
  if (slot == 0) {  // a sword
    c.Polygon({16, 6, 19, 9, 19, 19, 13, 19, 13, 9}, w);
    c.Rect(10, 19, 12, 2, w);
    c.Rect(15, 21, 2, 5, w);
  } else if (slot == 1) {  // a shield
    c.Polygon({9, 8, 23, 8, 23, 16, 16, 25, 9, 16}, w);
  } else {  // a cross
    c.Rect(13, 8, 6, 16, w);
    c.Rect(8, 13, 16, 6, w);
  }
  Outline(c, Col(kInk));
}

// ---- Barrier --------------------------------------------------------------------------------------

void PaintBarrier(Canvas& c, int) {
  for (int y = 0; y < c.Height(); ++y) {
    // The top 4 rows are magenta, rows 4 to 15 purple, and the rest plum at alpha 220.
    int shade = y < 4 ? kMagenta : y < 16 ? kPurple : kPlum;
    c.Rect(0, y, c.Width(), 1, Col(shade, static_cast<uint8_t>(y < 16 ? 255 : 220)));
  }
  for (int x = 0; x < c.Width(); x += 24) c.Rect(x, 4, 12, 2, Col(kRose));
}

void PaintBarrierStatic(Canvas& c, int frame) {
  // Crackling energy along the barrier's top edge: a zigzag whose phase moves with the frame.
  int prev = 12;
  for (int x = 0; x < c.Width(); x += 8) {
    // The % 16 keeps y between 4 and 19 for non-negative frames. For example, x 16 at frame 1
    // gives (14 + 5) % 16 = 3, so y is 7. Each segment starts where the previous one ended.
    int y = 4 + static_cast<int>(((x / 8) * 7 + frame * 5) % 16);
    c.Line(x, prev, x + 8, y, Col(frame % 2 ? kRose : kMagenta), 2);
    prev = y;
  }
  // Sparks stand every 40 pixels from an offset that moves 13 pixels per frame; frame 3 starts at
  // x 39.
  for (int x = (frame * 13) % 40; x < c.Width(); x += 40) c.Disc(static_cast<float>(x), 12, 3, Col(kWhite, 200));
}

// ---- Enemy shots and bursts --------------------------------------------------------------------

void PaintEnemyShot(Canvas& c, int frame) {
  c.Disc(16, 16, 7, Col(kRed, 120));
  c.Disc(16, 16, 5, Col(kOrange));
  // The highlight moves one pixel left per frame.
  c.Disc(16 - frame, 15, 2, Col(kYellow));
}

void PaintVoidHole(Canvas& c, int frame) {
  // Frames 0 to 12 open the hole; 13 to 15 swirl.
  float r = frame <= 12 ? 2.0f + frame : 14.0f;
  c.Disc(16, 16, r, Col(kPlum));
  c.Disc(16, 16, r * 0.7f, Col(kInk));
  if (frame >= 13) {
    for (int k = 0; k < 3; ++k) {
      // Three arms 2.094 radians apart, turning 0.7 radians per frame.
      float a = frame * 0.7f + k * 2.094f;
      c.Line(16, 16, 16 + static_cast<int>(12 * std::cos(a)), 16 + static_cast<int>(12 * std::sin(a)), Col(kPurple), 2);
    }
  }
  // The rim is painted last so it lies over the discs and the arms.
  c.Ring(16, 16, r, 1.5f, Col(kMagenta));
}

void PaintBurst(Canvas& c, int frame, int frames, int core, int edge) {
  // t runs from 1/frames to exactly 1 at the last frame, so frame 0 already shows something.
  // frames must be positive. With 8 frames, frame 3 gives t 0.5: the radius is half of cx, the
  // edge alpha is 255 * 0.7 = 178, and the core has half that radius. On the last frame the core
  // vanishes.
  float t = static_cast<float>(frame + 1) / frames;
  float cx = c.Width() / 2.0f, cy = c.Height() / 2.0f, r = cx * t;
  c.Disc(cx, cy, r, Col(edge, static_cast<uint8_t>(255 * (1 - t * 0.6f))));
  c.Disc(cx, cy, r * (1 - t), Col(core));
  for (int k = 0; k < 8; ++k) {
    // Eight sparks 0.785 radians apart ride the edge circle and turn 0.2 radians per frame; their
    // radius shrinks from nearly 4 to 2.
    float a = k * 0.785f + frame * 0.2f;
    c.Disc(cx + r * std::cos(a), cy + r * std::sin(a), 2 + 2 * (1 - t), Col(core));
  }
}

// ---- Skills ------------------------------------------------------------------------------------

void PaintEmergencyShot(Canvas& c, int frame) {
  Star(c, 16, 16, 10, 4, frame * 0.6f, Col(kCyan));
  c.Disc(16, 16, 3, Col(kWhite));
}

void PaintLaser(Canvas& c, int) {
  // One stamp of the beam: a short bright bar across the heading, drawn once per pixel of length.
  c.Rect(0, 0, 2, 16, Col(kRed, 160));
  c.Rect(0, 4, 2, 8, Col(kRose));
  c.Rect(0, 6, 2, 4, Col(kWhite));
}

void PaintTornado(Canvas& c, int frame) {
  for (int k = 0; k < 6; ++k) {
    // Each of the six bands sits 4.5 pixels lower and is 4 pixels wider than the one above, so the
    // funnel widens downward; band 5 is at y 26 and 28 pixels wide. The sine offset by k sways
    // each band up to 2 pixels, out of step with its neighbours.
    float y = 4 + k * 4.5f, w = 4 + k * 2.0f, shift = std::sin(frame * 0.8f + k) * 2;
    c.Rect(static_cast<int>(16 - w + shift), static_cast<int>(y), static_cast<int>(2 * w), 3, Col(k % 2 ? kMist : kSteel));
  }
}

void PaintFireball(Canvas& c, int frame) {
  // Frames by direction: 0 up, 1 right, 2 down, 3 left; the tail trails behind.
  const float dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
  // The tail is drawn first (k 4, radius 3.4, 12 pixels behind) and the head last so it lies on
  // top. frame must be 0 to 3.
  for (int k = 4; k >= 0; --k) {
    float r = 9 - k * 1.4f;
    c.Disc(16 - dx[frame] * k * 3, 16 - dy[frame] * k * 3, r, Col(k > 2 ? kRed : k > 0 ? kOrange : kYellow));
  }
}

void PaintFirewall(Canvas& c, int frame) {
  for (int k = 0; k < 5; ++k) {
    // Flame heights run from 10 to 18. For example, k 1 at frame 2 gives (5 + 6) % 9 = 2, so a
    // height of 12.
    float h = 10 + ((k * 5 + frame * 3) % 9);
    c.Polygon({4.0f + k * 5, 30, 9.0f + k * 5, 30, 6.5f + k * 5, 30 - h}, Col(k % 2 ? kOrange : kRed));
  }
  c.Rect(3, 26, 26, 4, Col(kYellow));
}

void PaintSword(Canvas& c, int) {
  c.Polygon({16, 1, 19, 5, 19, 22, 13, 22, 13, 5}, Col(kMist));
  c.Rect(15, 4, 2, 17, Col(kWhite));
  c.Rect(9, 22, 14, 3, Col(kGold));
  c.Rect(14, 25, 4, 6, Col(kBrown));
  Outline(c, Col(kInk));
}

void PaintPulse(Canvas& c, int frame) {
  // The width serves as both centre coordinates, so the canvas is taken to be square.
  float cx = c.Width() / 2.0f;
  c.Disc(cx, cx, cx - 1, Col(kSky, 90));
  c.Ring(cx, cx, cx - 1, 4, Col(kCyan, 230));
  c.Ring(cx, cx, cx * 0.6f, 2, Col(kWhite, static_cast<uint8_t>(frame % 2 ? 200 : 120)));
}

void PaintShield(Canvas& c, int frame) {
  float cx = c.Width() / 2.0f;
  c.Disc(cx, cx, cx - 1, Col(kBlue, 60));
  c.Ring(cx, cx, cx - 1, 3, Col(kSky, static_cast<uint8_t>(frame % 2 ? 255 : 190)));
}

void PaintTeleport(Canvas& c, int frame) {
  // t goes from 0 at frame 0 to 1 at frame 7. Over that span the rings grow 4 pixels and fade to
  // alpha 255 * 0.3 = 76, and the motes rise 24 pixels.
  float t = static_cast<float>(frame) / 7.0f;
  for (int k = 0; k < 4; ++k) c.Ring(16, 16, 4 + k * 3 + t * 4, 1.5f, Col(k % 2 ? kMint : kCyan, static_cast<uint8_t>(255 * (1 - t * 0.7f))));
  for (int k = 0; k < 6; ++k) c.Rect(4 + k * 5, static_cast<int>(28 - t * 24 - (k % 3) * 3), 2, 4, Col(kWhite));
}

void PaintMagnet(Canvas& c, int frame) {
  float cx = c.Width() / 2.0f;
  c.Ring(cx, cx, cx - 1, 2, Col(kGold, static_cast<uint8_t>(frame % 2 ? 140 : 90)));
  c.Ring(cx, cx, cx * 0.66f, 1, Col(kGold, 70));
  // A horseshoe in the middle.
  c.Ring(cx, cx - 2, 9, 4, Col(kRed));
  // A rectangle painted kClear goes over the ring's lower part from its centre row down, then the
  // two legs and their white tips are painted over it.
  c.Rect(static_cast<int>(cx) - 9, static_cast<int>(cx) - 2, 18, 10, kClear);
  c.Rect(static_cast<int>(cx) - 9, static_cast<int>(cx) - 2, 4, 9, Col(kRed));
  c.Rect(static_cast<int>(cx) + 5, static_cast<int>(cx) - 2, 4, 9, Col(kRed));
  c.Rect(static_cast<int>(cx) - 9, static_cast<int>(cx) + 5, 4, 3, Col(kWhite));
  c.Rect(static_cast<int>(cx) + 5, static_cast<int>(cx) + 5, 4, 3, Col(kWhite));
}

void PaintFreeze(Canvas& c, int frame) {
  float cx = c.Width() / 2.0f;
  for (int k = 0; k < 6; ++k) {
    // Six spokes 1.047 radians apart, 13 pixels long, turning 0.1 radians per frame.
    float a = k * 1.047f + frame * 0.1f;
    c.Line(static_cast<int>(cx), static_cast<int>(cx), static_cast<int>(cx + 13 * std::cos(a)),
           static_cast<int>(cx + 13 * std::sin(a)), Col(kMint), 2);
  }
  c.Disc(cx, cx, 3, Col(kWhite));
}

void PaintStealth(Canvas& c, int frame) {
  c.Ring(16, 16, 14, 1, Col(kSteel, static_cast<uint8_t>(frame % 2 ? 160 : 90)));
}

}  // namespace game_assets
