// Enemies and skill bars drawn on OpenGL: every enemy kind recoloured by its palette of sheet 121,
// and by palette 9 under deep freeze; an energy bar at half fills only the lower half of its fill
// rectangle.
#include <vector>

#include "GLPlayFixture.h"

namespace {

using namespace play_test;

const kql::Var vEnergyAttack("energyAttack");
const kql::Var vImageSpeed("image_speed");

class EnemySkillDraw : public GLPlay {
 protected:
  void SetUp() override {
    GLPlay::SetUp();
    KeepOnly({obj::oController, obj::oTolvic, obj::oEnergyBar, obj::oGUI});
    Put(obj::oTolvic, vX, 1200);  // far from the enemies, which then neither wake nor chase
    Put(obj::oTolvic, vY, 640);
  }
};

TEST_F(EnemySkillDraw, EachKindShowsItsPaletteAndEveryOneFrozenPalette9) {
  const Sheet sheet = ReadSheet(spr::sEnemyPal, 10, 5);
  const int kinds[7] = {obj::oEnemyWander, obj::oEnemyChaser, obj::oEnemyBashful, obj::oEnemyAmbusher,
                        obj::oEnemyPokey,  obj::oEnemyConga,  obj::oEnemySleepy};
  std::vector<int> enemies;
  for (int k = 0; k < 7; ++k) {
    const int e = Make(kinds[k], 384 + 96 * k, 160);
    Put(e, vImageSpeed, 0);  // the frame drawn is the frame read
    enemies.push_back(e);
  }
  for (bool frozen : {false, true}) {
    if (frozen) Put(Make(obj::oSupportFreeze, 100, 100), kql::Var("myLevel"), 0);
    Frame();
    std::vector<std::vector<uint32_t>> drawn;
    for (int e : enemies)
      drawn.push_back(GameGL_Pixels(static_cast<int>(Get(e, vX)), static_cast<int>(Get(e, vY)), 32, 32));
    for (int k = 0; k < 7; ++k) {
      SCOPED_TRACE(testing::Message() << "kind " << k << (frozen ? " frozen" : ""));
      const int palette = frozen ? 9 : k + 1;
      const std::vector<uint32_t> plain = Drawn(static_cast<int>(Get(enemies[k], vSpriteIndex)),
                                                static_cast<int>(Get(enemies[k], vImageIndex)), 32, 32);
      EXPECT_GT(ExpectRecoloured(sheet, palette, plain, drawn[k]), 32) << "drawn in the sheet's base colours";
    }
  }
}

TEST_F(EnemySkillDraw, ABarAtHalfFillsOnlyTheLowerHalfOfItsFillRectangle) {
  const int bar = kql::Int(s_.call(fFind, obj::oEnergyBarAttack, 0));
  const int x = static_cast<int>(Get(bar, vX)), y = static_cast<int>(Get(bar, vY));
  // The fill's rectangle: 16 x 88 pixels, its top-left at (x - 12, y - 100).
  const int left = x - 12, top = y - 100, w = 16, h = 88;
  std::vector<uint32_t> at[3];
  const double energies[3] = {0, 50, 100};
  for (int i = 0; i < 3; ++i) {
    s_.set(obj::oDataStore, vEnergyAttack, kql::Real(energies[i]));
    Frame();
    at[i] = GameGL_Pixels(left, top, w, h);
  }
  // Rows where a fill shows: those that differ from the empty bar.
  auto filledRows = [&](const std::vector<uint32_t>& v) {
    std::vector<bool> rows(h, false);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (v[static_cast<size_t>(j * w + i)] != at[0][static_cast<size_t>(j * w + i)]) rows[j] = true;
    return rows;
  };
  const std::vector<bool> half = filledRows(at[1]), full = filledRows(at[2]);
  int lower = 0;
  for (int j = 0; j < h; ++j) {
    if (j < h / 2) EXPECT_FALSE(half[j]) << "row " << j << " of the upper half";
    else lower += half[j];
  }
  EXPECT_GT(lower, h / 2 - 4) << "the lower half shows the fill";
  int upper = 0;
  for (int j = 0; j < h / 2; ++j) upper += full[j];
  EXPECT_GT(upper, h / 2 - 4) << "a full bar fills the upper half too";
}

}  // namespace
