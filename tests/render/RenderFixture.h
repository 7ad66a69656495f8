// Shared fixture of the rendering tests: one hidden OpenGL window for the whole test program
// (SDL's offscreen driver under ctest), a frame bracket around each test, a 2D view helper,
// pixel read-back helpers and a console that collects what the runner prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/ConsoleCapture.h"

class RenderTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // World identity; a 2D view of (0, 0, w, h) for the current render-target orientation; the
  // viewport over the same rectangle.
  static void Set2DView(int w, int h);
  // RGBA of one pixel of the screen (window coordinates, y down).
  static uint32_t ScreenPixel(int x, int y);
};

// 0xAABBGGRR from bytes.
constexpr uint32_t RGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }
