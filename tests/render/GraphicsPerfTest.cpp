// The performance overlay's timing blocks, frame bars and debug text.
#include <string>

#include "RenderFixture.h"
#include "core/Timing.h"
#include "draw/DrawVertex.h"
#include "draw/GraphicsPerf.h"
#include "draw/GraphicsState.h"
#include "render/RomDisk.h"
#include "render/VertexBatch.h"

namespace {

class GraphicsPerfTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    RomDisk::Init(g_RomDisk);
    GraphicsPerf::Init();
    Graphics::Flush();
  }
};

TEST_F(GraphicsPerfTest, BlocksAreBoundedPerFrameAndInDepth) {
  GraphicsPerf::BeginFrame();
  EXPECT_EQ(GraphicsPerf::BlockCount(), 1);
  for (int i = 0; i < 1023; ++i) {
    GraphicsPerf::Push(0xFFFFFFFFu, "block");
    GraphicsPerf::Pop();
  }
  EXPECT_EQ(GraphicsPerf::BlockCount(), 1024);
  GraphicsPerf::Push(0xFFFFFFFFu, "one too many");
  EXPECT_EQ(GraphicsPerf::BlockCount(), 1024);
  EXPECT_EQ(GraphicsPerf::OpenDepth(), 1);

  GraphicsPerf::BeginFrame();
  for (int i = 0; i < 30; ++i) GraphicsPerf::Push(0xFFFFFFFFu, "nested");
  EXPECT_EQ(GraphicsPerf::OpenDepth(), 20);
  EXPECT_EQ(GraphicsPerf::BlockCount(), 20);
  GraphicsPerf::EndFrame();
  EXPECT_EQ(GraphicsPerf::OpenDepth(), 0);

  // A frame that took time gives a rate.
  GraphicsPerf::BeginFrame();
  const int64_t start = Timing_Time();
  while (Timing_Time() == start) {
  }
  GraphicsPerf::EndFrame();
  EXPECT_GT(g_curRoomFPS, 0.0f);
  Graphics::ResetVBuffers();
}

TEST_F(GraphicsPerfTest, FrameBarsSpanTheirTimeOnTheRegion) {
  const int savedWidth = region_width;
  region_width = 1000;
  GraphicsPerf::BeginFrame();
  GraphicsPerf::Push(RGBA(255, 0, 0, 255), "block");
  GraphicsPerf::Pop();
  GraphicsPerf::SetBlockTimes(0, 1000000, 1030000);
  GraphicsPerf::SetBlockTimes(1, 1010000, 1020000);
  GraphicsPerf::BeginDebugDraw();
  GraphicsPerf::BuildPerfDisplay();
  GraphicsPerf::EndDebugDraw();
  // The block from 10 ms to 20 ms of a 66.67 ms wide bar covers x 150 to 300, over "Total".
  const uint32_t total = RGBA(0x80, 0, 0, 255), block = RGBA(255, 0, 0, 255);
  EXPECT_EQ(ScreenPixel(148, 15), total);
  EXPECT_EQ(ScreenPixel(151, 15), block);
  EXPECT_EQ(ScreenPixel(298, 15), block);
  EXPECT_EQ(ScreenPixel(301, 15), total);
  EXPECT_EQ(ScreenPixel(151, 22), RGBA(0, 0, 0, 255));
  // A white tick each quarter of the region (16.67 ms).
  // (A line on a pixel edge lights the column on either side.)
  EXPECT_TRUE(ScreenPixel(249, 9) == RGBA(255, 255, 255, 255) || ScreenPixel(250, 9) == RGBA(255, 255, 255, 255));
  region_width = savedWidth;
}

TEST_F(GraphicsPerfTest, DebugTextTabsAndWidths) {
  Graphics::Flush();
  // "A" after a tab at pen 70 starts at 128.
  const int width = GraphicsPerf::Print(70, 0, 1, 1, 0xFFFFFFFFu, "\tA", 100);
  EXPECT_EQ(g_CurrentVertexCount, 6);
  const auto* v = reinterpret_cast<const SVertex*>(SrcVerts);
  EXPECT_EQ(v[0].x, 128.0f);
  EXPECT_EQ(width, 128 - 70 + 11);
  EXPECT_EQ(GraphicsPerf::strwidth("A0a!", 100), 11 + 11 + 9 + 7);
  EXPECT_EQ(GraphicsPerf::strwidth("A0a!", 2), 22);
  EXPECT_EQ(GraphicsPerf::ms_heightFont, 15);
  Graphics::ResetVBuffers();

  // Text past the formatting buffer is cut, not overflowed.
  std::string longText(5000, 'x');
  GraphicsPerf::printf(0, 0, 0xFFFFFFFFu, "%s", longText.c_str());
  EXPECT_EQ(g_CurrentVertexCount, 6 * 2047);
  Graphics::ResetVBuffers();
}

TEST_F(GraphicsPerfTest, OverlayTextShowsOnScreen) {
  GraphicsPerf::BeginDebugDraw();
  GraphicsPerf::Print(0, 0, 1, 1, 0xFFFFFFFFu, "@@@@", 4);
  GraphicsPerf::EndDebugDraw();
  int lit = 0;
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 13; ++x) lit += (ScreenPixel(x, y) & 0xFF) > 128;
  EXPECT_GT(lit, 10);
  EXPECT_EQ(ScreenPixel(200, 200), RGBA(0, 0, 0, 255));
}

}  // namespace
