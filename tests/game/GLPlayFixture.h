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

  static inline bool glOk_ = false;
  static inline const char* glWhy_ = "";
};

}  // namespace play_test
