// The play room fixture (PlayFixture.h) drawn on the GL game world (GameGLWorld.h): the window
// and device open before the game's data file loads, every test ends with no GL error pending,
// and helpers read back what a sprite or a frame drew.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "GameGLWorld.h"
#include "PlayFixture.h"

namespace play_test {

inline const kql::Builtin fDrawSprite("draw_sprite");

class GLPlay : public PlayFixture {
 protected:
  static void SetUpTestSuite() {
    glOk_ = GameGL_Open(&glWhy_);
    MazeFixture::SetUpTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(glOk_) << glWhy_;
    PlayFixture::SetUp();
    GameGL_Error();
  }
  // A failed test leaves its last frame as an image in the folder QZ_FAILED_FRAMES names, if any.
  void TearDown() override {
    GameGL_EndFrame();
    EXPECT_EQ(0u, GameGL_Error()) << "a GL error is pending";
    if (const char* folder = std::getenv("QZ_FAILED_FRAMES"); folder != nullptr && HasFailure())
      GameGL_SaveImage((std::string(folder) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() +
                        ".ppm").c_str());
    PlayFixture::TearDown();
  }

  // n steps of the runner, each a frame drawn on the window (with the GL world open, steps are
  // taken this way, not by Step); returns the last frame's GL draw calls.
  uint64_t Frame(int n = 1) {
    uint64_t calls = 0;
    for (int i = 0; i < n; ++i) {
      calls = GameGL_StepFrame();
      g_devices.pressed.clear();
      g_devices.padPressed.clear();
    }
    return calls;
  }

  // The w x h pixels of frame `frame` of a sprite drawn plainly with its top-left at the window's
  // origin (a sprite whose origin is its top-left corner), row after row.
  std::vector<uint32_t> Drawn(int sprite, int frame, int w, int h) {
    GameGL_BeginFrame();
    s_.call(fDrawSprite, sprite, frame, 0, 0);
    GameGL_EndFrame();
    return GameGL_Pixels(0, 0, w, h);
  }

  // A palette sheet read back: `columns` palettes side by side, `rows` colours each, column 0 the
  // base colours.
  struct Sheet {
    std::vector<uint32_t> colours;
    int columns = 0, rows = 0;
    uint32_t At(int palette, int row) const { return colours[static_cast<size_t>(row * columns + palette)]; }
    // The row of column 0 that holds the colour, or -1.
    int BaseRow(uint32_t colour) const {
      for (int r = 0; r < rows; ++r)
        if (At(0, r) == colour) return r;
      return -1;
    }
  };
  Sheet ReadSheet(int sprite, int columns, int rows) { return {Drawn(sprite, 0, columns, rows), columns, rows}; }

  // Every pixel that `plain` (the same image in the base colours) shows in a base colour is that
  // row's colour of `palette` in `drawn`; returns how many pixels were so recoloured, stopping at
  // the first that is not.
  static int ExpectRecoloured(const Sheet& sheet, int palette, const std::vector<uint32_t>& plain,
                              const std::vector<uint32_t>& drawn) {
    int recoloured = 0;
    for (size_t p = 0; p < plain.size() && p < drawn.size(); ++p) {
      const int row = sheet.BaseRow(plain[p]);
      if (row < 0) continue;
      EXPECT_EQ(sheet.At(palette, row), drawn[p]) << "pixel " << p << " of base row " << row;
      if (sheet.At(palette, row) != drawn[p]) break;
      ++recoloured;
    }
    return recoloured;
  }

  static inline bool glOk_ = false;
  static inline const char* glWhy_ = "";
};

}  // namespace play_test
