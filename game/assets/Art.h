// The art of the game's sprites, drawn by code: one painter per sprite that draws a given frame
// onto a canvas of the sprite's size, and the few drawing helpers the painters share. Art is split
// by subject: characters (hero, enemies, dolls), world (walls, pickups, barrier, skill effects),
// interface (HUD, menus, cursors, widgets) and screens (pictures, lettering, transitions).
#pragma once

#include "Canvas.h"
#include "FontRaster.h"
#include "Palette.h"

namespace game_assets {

using Painter = void (*)(Canvas&, int frame);

// DejaVu Sans Bold at a pixel size, rasterised once, for lettering drawn into pictures.
const RasterisedFont& Lettering(int pixelSize);

// Draws a one-pixel outline in colour c around every opaque pixel that borders a clear one.
void Outline(Canvas& c, Rgba colour);
// A rectangle panel with a border and a darker inner shadow line.
void Panel(Canvas& c, int x, int y, int w, int h, Rgba fill, Rgba border);
// A five-pointed star centred at (cx, cy).
void Star(Canvas& c, float cx, float cy, float outer, float inner, float turn, Rgba colour);

// The base colours of the palette-swapped art: sprites drawn for a palette sheet use exactly the
// colours of the sheet's column 0, one per row, so the palette shader can find them.
// The hero is painted in six greys found nowhere else in its art: drawn with no palette applied
// (palette 0, "GREYSCALE") it is grey, and every other palette of its sheets recolours the greys.
namespace hero_base {
constexpr Rgba kOutline{28, 28, 28, 255}, kMain{150, 150, 150, 255}, kShade{96, 96, 96, 255},
    kSkin{212, 212, 212, 255}, kEye{246, 246, 246, 255}, kAccent{178, 178, 178, 255};
constexpr Rgba kAll[6] = {kOutline, kMain, kShade, kSkin, kEye, kAccent};
}
namespace enemy_base {
constexpr int kOutline = kShadow, kMain = kRed, kShade = kCrimson, kEye = kCream, kPupil = kBlack;
}
namespace wall_base {
constexpr int kFace = kSlate, kEdge = kStone, kDark = kGraphite, kLight = kMist;
}
namespace energy_base {
constexpr int kFill = kStone, kShine = kSteel;
}

// Painters by subject (ArtCharacters.cpp, ArtWorld.cpp, ArtInterface.cpp, ArtScreens.cpp).
void PaintHero(Canvas& c, int facing, bool secondCharacter);
void PaintHeroKnockOut(Canvas& c, int frame, bool secondCharacter);
void PaintHeroDead(Canvas& c, int frame, bool secondCharacter);
void PaintDoll(Canvas& c, bool secondCharacter, bool large);
void PaintAura(Canvas& c, bool secondCharacter);
void PaintEnemy(Canvas& c, int kind, int frame);
// A palette sheet: base colours in column 0, then one column per palette.
void PaintPaletteSheet(Canvas& c, const int* base, int rows, const int (*palettes)[8], int columns);
void PaintPaletteSheet(Canvas& c, const Rgba* base, int rows, const int (*palettes)[8], int columns);
// The hero's palettes 1 to 15 (Sprites.cpp), one row per hero_base colour; palette 1 is the look
// the player first meets.
extern const int kHeroPalettes[15][8];
// Recolours the hero's greys in a picture to palette 1, for pictures drawn without the palette swap.
void LookAsDefault(Canvas& c);

void PaintWall(Canvas& c, int style, int frame);
void PaintWallBigSide(Canvas& c, int frame);
void PaintBorderTiles(Canvas& c, int frame);

}  // namespace game_assets
