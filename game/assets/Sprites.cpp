// The sprite table: every sprite number the game code uses (0 to 159) with its size, frame count,
// origin and painter. Frame counts the game code relies on: walls 16 (one per joined-sides
// combination), the void hole 16 (13 opening, 3 looping), the skill activators 4 (one icon per
// skill), the cutscene 7, the button 3 (pressed, normal, locked), the heart 2, the sleeper 2, the
// fireball 4 (one per direction), the barrier overlay 13, the level-bar segments 2 (unlit, lit).
//
// Playback speeds are frames per second; sprites whose frame the game code sets (walls, the hero's
// facings, the fireball's directions, the barrier overlay, icons, segments, the button, the
// cutscene) have speed 0 so they never advance by themselves.
//
// Collision boxes are the whole frame: the hero, the enemies and the walls fill their 32-pixel
// cells (origin top-left), so the tile and wall tests line up with the maze grid.
#include <iterator>
#include <stdexcept>

#include "Art.h"
#include "ArtScreens.h"
#include "ArtWorld.h"
#include "Images.h"
#include "Recipe.h"

namespace game_assets {

// Palettes 1 to 15 of the hero's sheets, each looking as the cosmetics screen names it ("GREYSCALE",
// palette 0, is the base column itself): 1 "DEFAULT" blue, 2 "SNOWDAY" white, 3 "FIRED UP" red,
// 4 "FOREST" green, 5 "TEAMFIGHT" steel armour, 6 "ORANGE CREME" orange, 7 "REGAL" purple and
// gold, 8 "OASIS" cyan, 9 "DANGER ZONE" hazard yellow, 10 "VAPORWAVE" magenta and cyan,
// 11 "GUILDPACT" leather tan, 12 "MINTY FRESH" mint, 13 "FOR THE TREES" leaf green, 14 "THE
// EVILVERSE" black with red eyes, 15 "SHINING GOLD" gold.
const int kHeroPalettes[15][8] = {
    {kInk, kBlue, kNavy, kPeach, kWhite, kGold},      {kSlate, kWhite, kMist, kCream, kSky, kSky},
    {kInk, kRed, kCrimson, kPeach, kWhite, kOrange},  {kInk, kGreen, kForest, kPeach, kWhite, kYellow},
    {kInk, kSteel, kStone, kSand, kWhite, kRed},      {kInk, kAmber, kOrange, kCream, kWhite, kYellow},
    {kInk, kPurple, kPlum, kPeach, kWhite, kGold},    {kInk, kCyan, kSky, kPeach, kWhite, kMagenta},
    {kInk, kYellow, kGold, kPeach, kWhite, kBlack},   {kInk, kMagenta, kPurple, kPeach, kWhite, kCyan},
    {kInk, kTan, kRust, kSand, kCream, kAmber},       {kInk, kMint, kEmerald, kCream, kWhite, kPine},
    {kInk, kGrass, kGreen, kPeach, kWhite, kBrown},   {kNight, kCoal, kInk, kTan, kRed, kRed},
    {kRust, kGold, kAmber, kCream, kWhite, kYellow},
};

namespace {

struct SpriteDesc {
  int number;
  int width, height, frames;
  int originX, originY;
  float speed;  // frames per second
  Painter paint;
};

// Palette sheets: base colours (column 0) and the palettes after it.
const Rgba* const kHeroBase = hero_base::kAll;
// The second character: its own default look in palette 1, the same choices after it.
const int kHero2Default[8] = {kInk, kCrimson, kWine, kPeach, kWhite, kGold};
void PaintHero2Sheet(Canvas& c, int) {
  PaintPaletteSheet(c, kHeroBase, 6, kHeroPalettes, 16);
  for (int r = 0; r < 6; ++r) c.Set(1, r, Col(kHero2Default[r]));
}
// After-images: palette 1 is the stealth ghost.
const int kAfterimagePalettes[3][8] = {
    {kNavy, kSky, kBlue, kMint, kWhite, kCyan}, {kShadow, kStone, kGraphite, kSteel, kMist, kSteel},
    {kPlum, kMagenta, kPurple, kRose, kWhite, kRose},
};
const int kEnemyBase[5] = {enemy_base::kOutline, enemy_base::kMain, enemy_base::kShade, enemy_base::kEye,
                           enemy_base::kPupil};
// Palettes 1 to 7: the seven kinds; 8 spare; 9 frozen.
const int kEnemyPalettes[9][8] = {
    {kPine, kGrass, kGreen, kLemon, kInk},  {kWine, kOrange, kRust, kYellow, kInk},
    {kPlum, kSalmon, kRose, kWhite, kNavy}, {kSoot, kAmber, kBrown, kCream, kInk},
    {kNavy, kYellow, kGold, kWhite, kInk},  {kPine, kMint, kEmerald, kWhite, kInk},
    {kPlum, kPurple, kMagenta, kCream, kInk}, {kShadow, kStone, kGraphite, kMist, kRed},
    {kNavy, kMint, kCyan, kWhite, kBlue},
};
const int kWallBase[4] = {wall_base::kFace, wall_base::kEdge, wall_base::kDark, wall_base::kLight};
// Palettes 1 to 9 of the walls; the side blocks always use 8.
const int kWallPalettes[9][8] = {
    {kBrown, kRust, kSoot, kTan},     {kForest, kGrass, kPine, kLime},    {kNavy, kBlue, kNight, kSky},
    {kPlum, kPurple, kShadow, kRose}, {kWine, kCrimson, kInk, kSalmon},   {kRust, kTan, kBrown, kSand},
    {kPine, kEmerald, kNight, kMint}, {kGraphite, kCoal, kBlack, kSteel}, {kSteel, kMist, kStone, kWhite},
};
const int kEnergyBase[2] = {energy_base::kFill, energy_base::kShine};
// Palette 0 charging (the base), 1 attack ready, 2 defense ready, 3 support ready, 4 sustained.
const int kEnergyPalettes[4][8] = {{kRed, kSalmon}, {kBlue, kSky}, {kGreen, kLime}, {kGold, kYellow}};

template <int N>
void Lines(Canvas& c, const char* const (&lines)[N], int size) {
  PaintLettering(c, lines, N, size, kWhite);
}

// clang-format off
const SpriteDesc kSprites[] = {
  {0, 32, 32, 2, 0, 0, 8, PaintEnemyShot},
  {1, 32, 32, 2, 0, 0, 4, [](Canvas& c, int f) { PaintEnemy(c, 0, f); }},
  {2, 32, 32, 2, 0, 0, 4, [](Canvas& c, int f) { PaintEnemy(c, 1, f); }},
  {3, 32, 32, 2, 0, 0, 4, [](Canvas& c, int f) { PaintEnemy(c, 2, f); }},
  {4, 32, 32, 2, 0, 0, 4, [](Canvas& c, int f) { PaintEnemy(c, 3, f); }},
  {5, 32, 32, 2, 0, 0, 4, [](Canvas& c, int f) { PaintEnemy(c, 4, f); }},
  {6, 40, 40, 2, 4, 4, 4, [](Canvas& c, int f) { PaintBracketCursor(c, f, kGold); }},
  {7, 32, 32, 8, 0, 0, 15, [](Canvas& c, int f) { PaintHeroKnockOut(c, f, false); }},
  {8, 32, 32, 16, 0, 0, 0, [](Canvas& c, int f) { PaintWall(c, 2, f); }},
  {9, 32, 32, 1, 0, 0, 0, [](Canvas& c, int f) { PaintHeroDead(c, f, false); }},
  {10, 32, 32, 2, 0, 0, 4, [](Canvas& c, int f) { PaintEnemy(c, 5, f); }},
  {11, 32, 32, 2, 0, 0, 0, [](Canvas& c, int f) { PaintEnemy(c, 6, f); }},
  {12, 32, 32, 16, 0, 0, 15, PaintVoidHole},
  {13, 32, 32, 8, 0, 0, 15, [](Canvas& c, int f) { PaintBurst(c, f, 8, kYellow, kRed); }},
  {14, 32, 32, 6, 0, 0, 15, [](Canvas& c, int f) { PaintBurst(c, f, 6, kWhite, kGold); }},
  {15, 32, 32, 6, 0, 0, 15, [](Canvas& c, int f) { PaintBurst(c, f, 6, kWhite, kCyan); }},
  {16, 4, 4, 1, 2, 2, 0, [](Canvas& c, int f) { PaintSmallStar(c, f, 1.8f); }},
  {17, 32, 32, 4, 0, 0, 8, PaintPower},
  {18, 32, 32, 4, 0, 0, 8, PaintCoin},
  {19, 32, 32, 2, 0, 0, 4, [](Canvas& c, int f) { PaintPowerUp(c, f, 0); }},
  {20, 128, 128, 1, 64, 64, 0, [](Canvas& c, int) { PaintAura(c, false); }},
  {21, 32, 32, 2, 0, 0, 4, [](Canvas& c, int f) { PaintPowerUp(c, f, 1); }},
  {22, 32, 32, 2, 0, 0, 4, [](Canvas& c, int f) { PaintPowerUp(c, f, 2); }},
  {23, 64, 64, 1, 0, 0, 0, PaintWallBigSide},
  {24, 400, 240, 1, 200, 120, 0, [](Canvas& c, int) { PaintGameOverScene(c, 2); }},
  {25, 32, 32, 16, 0, 0, 0, [](Canvas& c, int f) { PaintWall(c, 3, f); }},
  {26, 960, 256, 1, 0, 0, 0, PaintBarrier},
  {27, 960, 24, 13, 0, 12, 0, PaintBarrierStatic},
  {28, 48, 48, 4, 24, 24, 0, [](Canvas& c, int f) { PaintSkillIcons(c, f, 0); }},
  {29, 48, 48, 4, 24, 24, 0, [](Canvas& c, int f) { PaintSkillIcons(c, f, 1); }},
  {30, 48, 48, 4, 24, 24, 0, [](Canvas& c, int f) { PaintSkillIcons(c, f, 2); }},
  {31, 24, 100, 1, 12, 100, 0, PaintEnergyBarFrame},
  {32, 32, 32, 2, 0, 0, 12, PaintEmergencyShot},
  {33, 32, 32, 16, 0, 0, 0, [](Canvas& c, int f) { PaintWall(c, 0, f); }},
  {34, 2, 16, 1, 0, 8, 0, PaintLaser},
  {35, 32, 32, 4, 16, 16, 12, PaintTornado},
  {36, 32, 32, 4, 0, 0, 0, PaintFireball},
  {37, 32, 32, 8, 0, 0, 15, [](Canvas& c, int f) { PaintBurst(c, f, 8, kYellow, kOrange); }},
  {38, 32, 32, 4, 0, 0, 10, PaintFirewall},
  {39, 32, 32, 1, 16, 16, 0, PaintSword},
  {40, 64, 64, 2, 32, 32, 8, PaintPulse},
  {41, 48, 48, 2, 8, 8, 6, PaintShield},
  {42, 32, 32, 8, 0, 0, 15, PaintTeleport},
  {43, 160, 160, 2, 64, 64, 4, PaintMagnet},
  {44, 16, 6, 1, 0, 0, 0, PaintHero2Sheet},
  {45, 5, 2, 1, 0, 0, 0, [](Canvas& c, int) { PaintPaletteSheet(c, kEnergyBase, 2, kEnergyPalettes, 5); }},
  {46, 32, 32, 2, 0, 0, 4, PaintFreeze},
  {47, 128, 128, 1, 64, 64, 0, [](Canvas& c, int) { PaintDoll(c, true, true); }},
  {48, 6, 6, 1, 3, 3, 0, [](Canvas& c, int f) { PaintSmallStar(c, f, 2.8f); }},
  {49, 32, 32, 2, 0, 0, 4, PaintStealth},
  {50, 8, 8, 2, 4, 4, 2, [](Canvas& c, int f) { PaintSmallStar(c, f, 3.5f); }},
  {51, 32, 32, 1, 0, 0, 0, [](Canvas& c, int f) { PaintHeroDead(c, f, true); }},
  {52, 96, 96, 1, 48, 48, 0, [](Canvas& c, int) { PaintDoll(c, false, false); }},
  {53, 171, 96, 8, 0, 0, 15, [](Canvas& c, int f) { PaintTransition(c, f, 8, true, 0); }},
  {54, 10, 4, 1, 0, 0, 0, [](Canvas& c, int) { PaintPaletteSheet(c, kWallBase, 4, kWallPalettes, 10); }},
  {55, 171, 96, 8, 0, 0, 15, [](Canvas& c, int f) { PaintTransition(c, f, 8, true, 1); }},
  {56, 171, 96, 8, 0, 0, 15, [](Canvas& c, int f) { PaintTransition(c, f, 8, true, 2); }},
  {57, 171, 96, 8, 0, 0, 15, [](Canvas& c, int f) { PaintTransition(c, f, 8, false, 1); }},
  {58, 171, 96, 8, 0, 0, 15, [](Canvas& c, int f) { PaintTransition(c, f, 8, false, 0); }},
  {59, 171, 96, 8, 0, 0, 15, [](Canvas& c, int f) { PaintTransition(c, f, 8, false, 2); }},
  {60, 171, 96, 8, 0, 0, 12, [](Canvas& c, int f) { PaintFade(c, f, 8, true); }},
  {61, 171, 96, 8, 0, 0, 12, [](Canvas& c, int f) { PaintFade(c, f, 8, false); }},
  {62, 128, 128, 1, 64, 64, 0, [](Canvas& c, int) { PaintAura(c, true); }},
  {63, 12, 12, 2, 6, 6, 2, [](Canvas& c, int f) { PaintSmallStar(c, f, 5); }},
  {64, 342, 192, 7, 0, 0, 0, PaintCutscene},
  {65, 240, 40, 1, 0, 0, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "", 0, kNight, kSky); }},
  {66, 32, 32, 2, 32, 16, 4, [](Canvas& c, int f) { PaintArrowCursor(c, f, kGold); }},
  {67, 480, 180, 1, 240, 90, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "ARE YOU SURE?", 28, kNavy, kSky); }},
  {68, 32, 32, 2, 32, 16, 4, [](Canvas& c, int f) { PaintArrowCursor(c, f, kWhite); }},
  // The prompt boxes stand at (683, 384), so their top-left is (443, 294); their cursors stand on
  // y 420 with the arrow's tip at x 576 (yes) or 736 (no).
  {69, 480, 180, 1, 240, 90, 0, [](Canvas& c, int) { PaintPromptBox(c, "REALLY?", kWine, kSalmon, 133, 293, 126); }},
  {70, 16, 24, 2, 0, 0, 0, [](Canvas& c, int f) { PaintSegment(c, f, kGreen); }},
  {71, 16, 24, 2, 0, 0, 0, [](Canvas& c, int f) { PaintSegment(c, f, kGold); }},
  {72, 640, 160, 2, 320, 80, 2, PaintLogo},
  {73, 32, 32, 2, 32, 16, 4, [](Canvas& c, int f) { PaintArrowCursor(c, f, kYellow); }},
  {74, 64, 64, 1, 0, 0, 0, PaintTitleBackground},
  {75, 8, 8, 1, 0, 0, 0, PaintMenuBackground},
  {76, 683, 384, 1, 341, 192, 0, PaintSplash},
  {77, 600, 400, 1, 300, 200, 0, [](Canvas& c, int) {
     const char* lines[] = {"CREDITS", "", "DESIGN, CODE AND ART", "THE TOLVIC TEAM", "", "MUSIC AND SOUND",
                            "MADE BY THE GAME ITSELF", "", "LETTERING: DEJAVU FONTS", "", "THANK YOU FOR PLAYING!"};
     Lines(c, lines, 22);
   }},
  {78, 600, 80, 1, 300, 40, 0, [](Canvas& c, int) { const char* l[] = {"HOW TO PLAY"}; Lines(c, l, 44); }},
  {79, 32, 32, 2, 32, 16, 4, [](Canvas& c, int f) { PaintArrowCursor(c, f, kCyan); }},
  {80, 32, 32, 2, 32, 16, 4, [](Canvas& c, int f) { PaintArrowCursor(c, f, kLime); }},
  {81, 16, 16, 2, 8, 8, 2, [](Canvas& c, int f) { PaintSmallStar(c, f, 6); }},
  {82, 560, 340, 1, 0, 0, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "UPGRADES", 26, kNavy, kSky); }},
  // The statistics panel reaches 24 pixels left of its object, whose text starts at the object's x.
  {83, 600, 580, 1, 24, 0, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "STATISTICS", 26, kNight, kSky); }},
  {84, 24, 24, 1, 12, 12, 0, [](Canvas& c, int f) { PaintIcon(c, f, 0); }},
  {85, 24, 24, 1, 12, 12, 0, [](Canvas& c, int f) { PaintIcon(c, f, 1); }},
  // The pop-up's box holds its heading (from x - 350) and its message wrapped at 620 pixels (from
  // x - 330, the first line at y - 10, four lines 28 pixels apart).
  {86, 760, 240, 1, 380, 100, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "", 0, kNavy, kGold); }},
  {87, 16, 6, 1, 0, 0, 0, [](Canvas& c, int) { PaintPaletteSheet(c, kHeroBase, 6, kHeroPalettes, 16); }},
  {88, 160, 48, 3, 80, 24, 0, PaintButton},
  {89, 32, 32, 8, 0, 0, 15, [](Canvas& c, int f) { PaintHeroKnockOut(c, f, true); }},
  {90, 320, 160, 1, 0, 0, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "", 0, kNight, kMist); }},
  // The cosmetics and character screens' name boxes, drawn by their selectors, which stand at
  // (860, 560) below the dolls while their code writes the name at (608, 142): the origin puts the
  // box from (596, 132), 12 pixels left of and 10 above the name, as wide as the panel below it.
  // Two alike frames at 4 a second keep the selectors' image_index running as recorded runs of the
  // hub expect.
  {91, 528, 48, 2, 264, 428, 4, [](Canvas& c, int) { PaintLabelledPanel(c, "", 0, kPlum, kRose); }},
  {92, 32, 32, 4, 0, 0, 0, [](Canvas& c, int f) { PaintHero(c, f, true); }},
  {93, 528, 48, 2, 264, 428, 4, [](Canvas& c, int) { PaintLabelledPanel(c, "", 0, kPine, kMint); }},
  {94, 6, 6, 2, 3, 3, 2, [](Canvas& c, int f) { PaintSmallStar(c, f, 2.5f); }},
  {95, 24, 24, 2, 0, 0, 0, PaintHeart},
  {96, 480, 180, 1, 240, 90, 0, [](Canvas& c, int) { PaintPromptBox(c, "LEAVE?", kNavy, kSky, 133, 293, 126); }},
  {97, 400, 240, 1, 200, 120, 0, [](Canvas& c, int) { PaintGameOverScene(c, 1); }},
  // The hub's base menu, placed at (88, 112): its cursor's rows are 144 to 400 and 688.
  {98, 300, 600, 1, 0, 0, 0, [](Canvas& c, int) {
     const char* l[] = {"LOADOUT", "UPGRADES", "STATISTICS", "COSMETICS", "CHARACTER", "PLAY!"};
     const int rows[] = {32, 96, 160, 224, 288, 576};
     PaintMenuRows(c, l, rows, 6, 30);
   }},
  {99, 32, 32, 16, 0, 0, 0, [](Canvas& c, int f) { PaintWall(c, 4, f); }},
  // The options menu, placed at (200, 180): its cursor's rows are 208, 272, 384, 496, 560 and 688.
  {100, 500, 540, 1, 0, 0, 0, [](Canvas& c, int) {
     const char* l[] = {"MUSIC", "SOUND EFFECTS", "RESOLUTION", "APPLY RESOLUTION", "BACK", "ERASE DATA"};
     const int rows[] = {28, 92, 204, 316, 380, 508};
     PaintMenuRows(c, l, rows, 6, 28);
   }},
  // The title menu, placed at (683, 592) so its top is y 512: each entry centred on its cursor's row
  // (y 544 and 640, rows 32 and 128 here), right of the cursor's tip (x 192 and 736).
  {101, 1366, 160, 1, 683, 80, 0, [](Canvas& c, int) {
     const RasterisedFont& f = Lettering(36);
     const int top = 32 + f.ascender / 2 - 2, bottom = 128 + f.ascender / 2 - 2;  // as PaintMenuRows
     DrawText(c, f, "PLAY", 240, top, Col(kWhite));
     DrawText(c, f, "OPTIONS", 240, bottom, Col(kWhite));
     DrawText(c, f, "HOW TO PLAY", 784, top, Col(kWhite));
     DrawText(c, f, "CREDITS", 784, bottom, Col(kWhite));
   }},
  {102, 560, 120, 1, 0, 0, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "", 0, kNight, kMist); }},
  {103, 560, 260, 1, 280, 130, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "LOADOUT", 26, kNavy, kSky); }},
  // The panels under the name boxes, around the dolls: placed at (860, 404), x 596 to 1124, y 204 to 604.
  {104, 528, 400, 1, 264, 200, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "COSMETICS", 26, kPlum, kRose); }},
  {105, 528, 400, 1, 264, 200, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "CHARACTER", 26, kPine, kMint); }},
  {106, 600, 80, 1, 300, 40, 0, [](Canvas& c, int) { const char* l[] = {"GAME OVER"}; Lines(c, l, 52); }},
  {107, 600, 80, 1, 300, 40, 0, [](Canvas& c, int) { const char* l[] = {"OPTIONS"}; Lines(c, l, 52); }},
  {108, 600, 80, 1, 300, 40, 0, [](Canvas& c, int) { const char* l[] = {"PREPARE"}; Lines(c, l, 52); }},
  {109, 64, 32, 1, 0, 0, 0, PaintBorderTiles},
  {110, 64, 64, 1, 0, 0, 0, [](Canvas& c, int f) { PaintIcon(c, f, 8); }},
  {111, 64, 64, 1, 0, 0, 0, [](Canvas& c, int f) { PaintIcon(c, f, 8); }},
  {112, 320, 48, 1, 0, 0, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "", 0, kNight, kSky); }},
  {113, 64, 64, 1, 0, 0, 0, [](Canvas& c, int f) { PaintIcon(c, f, 8); }},
  {114, 32, 32, 1, 0, 0, 0, [](Canvas& c, int f) { PaintIcon(c, f, 8); }},
  {115, 48, 48, 1, 24, 24, 0, [](Canvas& c, int f) { PaintIcon(c, f, 1); }},
  {116, 32, 32, 16, 0, 0, 0, [](Canvas& c, int f) { PaintWall(c, 1, f); }},
  {117, 128, 128, 1, 64, 64, 0, [](Canvas& c, int f) { PaintNebula(c, f, kMagenta); }},
  {118, 128, 128, 1, 64, 64, 0, [](Canvas& c, int f) { PaintNebula(c, f, kSky); }},
  {119, 10, 10, 2, 5, 5, 2, [](Canvas& c, int f) { PaintSmallStar(c, f, 4); }},
  // The unlock pop-up's box holds its heading (from x - 350, hanging from y - 70) and the longest
  // unlock name (from x - 270, at y + 10).
  {120, 760, 200, 1, 380, 100, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "", 0, kPlum, kGold); }},
  {121, 10, 5, 1, 0, 0, 0, [](Canvas& c, int) { PaintPaletteSheet(c, kEnemyBase, 5, kEnemyPalettes, 10); }},
  {122, 400, 100, 1, 200, 50, 0, [](Canvas& c, int f) { PaintLogo(c, f); }},
  {123, 360, 300, 1, 180, 150, 0, [](Canvas& c, int) {
     const char* l[] = {"MOVE: ARROWS / WASD", "SKILLS: 1 2 3", "CONFIRM: Z", "PAUSE: ENTER", "CLIMB AND SURVIVE!"};
     Lines(c, l, 18);
   }},
  {124, 360, 300, 1, 180, 150, 0, [](Canvas& c, int) {
     for (int k = 0; k < 7; ++k) {
       Canvas e(32, 32);
       PaintEnemy(e, k, 0);
       c.Paste(e, 20 + (k % 4) * 84, 60 + (k / 4) * 90);
     }
     const char* l[] = {"AVOID THE ENEMIES"};
     const RasterisedFont& f = Lettering(18);
     DrawText(c, f, l[0], 180, 270, Col(kWhite), 1);
   }},
  {125, 32, 32, 4, 0, 0, 0, [](Canvas& c, int f) { PaintHero(c, f, false); }},
  {126, 32, 32, 2, 32, 16, 4, [](Canvas& c, int f) { PaintArrowCursor(c, f, kWhite); }},
  {127, 360, 300, 1, 180, 150, 0, [](Canvas& c, int) {
     Canvas p(32, 32);
     PaintPower(p, 0);
     c.Paste(p, 60, 80);
     Canvas coin(32, 32);
     PaintCoin(coin, 0);
     c.Paste(coin, 160, 80);
     for (int s = 0; s < 3; ++s) {
       Canvas u(32, 32);
       PaintPowerUp(u, 0, s);
       c.Paste(u, 60 + s * 100, 170);
     }
     const RasterisedFont& f = Lettering(18);
     DrawText(c, f, "COLLECT STARS, COINS AND POWER", 180, 270, Col(kWhite), 1);
   }},
  {128, 400, 120, 1, 200, 60, 0, [](Canvas& c, int) { const char* l[] = {"ZUVA GAMES"}; Lines(c, l, 48); }},
  {129, 64, 64, 1, 0, 0, 0, [](Canvas& c, int f) { PaintIcon(c, f, 8); }},
  {130, 16, 16, 1, 8, 8, 0, [](Canvas& c, int f) { PaintArrowCursor(c, f, kWhite); }},
  {131, 16, 16, 1, 8, 8, 0, [](Canvas& c, int f) { PaintIcon(c, f, 4); }},
  {132, 400, 240, 1, 200, 120, 0, [](Canvas& c, int) { PaintGameOverScene(c, 0); }},
  {133, 16, 16, 1, 8, 8, 0, [](Canvas& c, int f) { PaintIcon(c, f, 5); }},
  {134, 56, 56, 1, 28, 28, 0, [](Canvas& c, int f) { PaintIcon(c, f, 8); }},
  {135, 400, 80, 1, 200, 40, 0, [](Canvas& c, int) { const char* l[] = {"PAUSED"}; Lines(c, l, 52); }},
  {136, 480, 240, 1, 240, 120, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "PAUSED", 40, kNavy, kSky); }},
  {137, 16, 88, 1, 0, 0, 0, PaintEnergyFill},
  {138, 400, 60, 1, 200, 30, 0, [](Canvas& c, int) { const char* l[] = {"WARNING!"}; Lines(c, l, 40); }},
  {139, 300, 60, 1, 150, 30, 0, [](Canvas& c, int) { const char* l[] = {"LEVEL UP"}; Lines(c, l, 40); }},
  {140, 16, 16, 4, 8, 8, 10, [](Canvas& c, int f) { Star(c, 8, 8, 7.0f - f, 2, f * 0.4f, Col(kWhite)); }},
  {141, 24, 24, 1, 12, 12, 0, [](Canvas& c, int f) { PaintIcon(c, f, 7); }},
  {142, 24, 24, 1, 0, 0, 0, [](Canvas& c, int f) { PaintArrowCursor(c, f, kWhite); }},
  {143, 64, 64, 3, 32, 32, 6, [](Canvas& c, int f) { PaintIcon(c, f, 6); }},
  {144, 4, 6, 1, 0, 0, 0, [](Canvas& c, int) { PaintPaletteSheet(c, kHeroBase, 6, kAfterimagePalettes, 4); }},
  {145, 400, 40, 1, 200, 20, 0, [](Canvas& c, int) { PaintLabelledPanel(c, "BEST RUNS", 20, kNight, kGold); }},
  {146, 32, 32, 1, 0, 0, 0, [](Canvas& c, int f) { PaintIcon(c, f, 6); }},
  {147, 16, 8, 1, 8, 4, 0, [](Canvas& c, int) { c.Rect(1, 1, 5, 6, Col(kWhite)); c.Rect(10, 1, 5, 6, Col(kWhite)); }},
  {148, 32, 32, 1, 0, 0, 0, [](Canvas& c, int) { c.Disc(16, 16, 15, Col(kWhite, 160)); }},
  {149, 32, 8, 1, 16, 4, 0, [](Canvas& c, int) { c.Disc(16, 4, 4, Col(kInk, 120)); c.Rect(4, 2, 24, 4, Col(kInk, 120)); }},
  {150, 16, 16, 1, 8, 8, 0, [](Canvas& c, int f) { PaintIcon(c, f, 2); }},
  {151, 16, 16, 1, 8, 8, 0, [](Canvas& c, int f) { PaintIcon(c, f, 3); }},
  {152, 16, 16, 1, 0, 0, 0, [](Canvas& c, int) { c.Rect(0, 0, 16, 3, Col(kMist)); c.Rect(0, 0, 3, 16, Col(kMist)); }},
  {153, 128, 128, 1, 64, 64, 0, [](Canvas& c, int) { PaintDoll(c, false, true); }},
  {154, 64, 16, 1, 32, 8, 0, [](Canvas& c, int) { c.Rect(0, 4, 64, 8, Col(kMagenta, 140)); c.Rect(0, 7, 64, 2, Col(kRose)); }},
  {155, 32, 32, 1, 16, 16, 0, [](Canvas& c, int) { Panel(c, 0, 0, 32, 32, Col(kGraphite), Col(kMist)); }},
  {156, 96, 96, 1, 48, 48, 0, [](Canvas& c, int) { PaintDoll(c, true, false); }},
  {157, 4, 4, 1, 2, 2, 0, [](Canvas& c, int) { c.Rect(1, 1, 2, 2, Col(kStone)); }},
  {158, 64, 48, 1, 0, 48, 0, [](Canvas& c, int) {
     Panel(c, 0, 0, 64, 38, Col(kWhite), Col(kInk));
     c.Polygon({8, 37, 20, 37, 6, 47}, Col(kWhite));
   }},
  {159, 128, 128, 1, 64, 64, 0, [](Canvas& c, int f) { PaintNebula(c, f, kPurple); }},
};
// clang-format on

// The transitions and fades cover the whole 1366 x 768 screen from 1/8-size pictures: their
// sprites are the screen's size and their page entries stretch the small picture over it, so an
// instance shows the whole screen at scale 1, wherever the game creates it.
constexpr int kScreenPictureScale = 8;

int DrawScale(int number) { return (number == 53 || (number >= 55 && number <= 61)) ? kScreenPictureScale : 1; }

}  // namespace

void AddSprites(ImageSet& set) {
  const std::vector<std::string>& names = SpriteNames();
  static_assert(std::size(kSprites) == 160);
  for (size_t i = 0; i < std::size(kSprites); ++i) {
    const SpriteDesc& desc = kSprites[i];
    if (desc.number != static_cast<int>(i)) throw std::logic_error("sprite table out of order at " + names[i]);
    ImageSet::Sprite sprite;
    datafile::SpriteEntry& e = sprite.entry;
    const int scale = DrawScale(desc.number);
    e.name = names[i];
    e.width = desc.width * scale;
    e.height = desc.height * scale;
    e.originX = desc.originX * scale;
    e.originY = desc.originY * scale;
    // The whole frame is the collision box, tested as a box.
    e.boxMode = 1;
    e.boxLeft = 0;
    e.boxTop = 0;
    e.boxRight = e.width - 1;
    e.boxBottom = e.height - 1;
    e.collisionKind = 0;
    e.speed = desc.speed;
    sprite.firstImage = static_cast<int>(set.images.size());
    sprite.frames = desc.frames;
    for (int f = 0; f < desc.frames; ++f) {
      Canvas frame(desc.width, desc.height);
      desc.paint(frame, f);
      set.images.push_back(std::move(frame));
      set.drawScales.resize(set.images.size(), 1);
      set.drawScales.back() = scale;
    }
    set.sprites.push_back(std::move(sprite));
  }
}

}  // namespace game_assets
