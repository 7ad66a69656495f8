// Fixture of the room drawing tests: a running room in layer mode with an object table (the room
// fixture) drawn on the hidden GL window of the rendering tests, with the world's hooks installed,
// a fresh default camera, and helpers that make solid-colour textures, sprites, tile sets and
// instances whose events log what runs.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "RoomTestUtil.h"
#include "draw/Background.h"
#include "draw/CameraManager.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "draw/WindowView.h"
#include "render/Graphics.h"
#include "render/RenderFixture.h"
#include "room/RoomCamera.h"
#include "room/RoomDraw.h"
#include "room/RoomWorld.h"
#include "run/DrawWorldHooks.h"

namespace roomdraw {

// The GL frame of the rendering tests, opened once per program and bracketing each test.
class GLFrame : public RenderTest {
 public:
  static constexpr int kW = kWidth, kH = kHeight;
  static void Open() { SetUpTestSuite(); }
  void Begin() { SetUp(); }
  void End() { TearDown(); }
  void TestBody() override {}
  static uint32_t Pixel(int x, int y) { return ScreenPixel(x, y); }
  static void View(int w, int h) { Set2DView(w, h); }
};

// What the logging events saw, in order.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

class RoomDrawTest : public roomtest::RoomFixture {
 protected:
  static void SetUpTestSuite() { GLFrame::Open(); }

  void SetUp() override {
    RoomFixture::SetUp();
    m_frame.Begin();
    DrawWorld_Install();
    g_CM.Clean();
    CreateDefaultCamera();
    ClearCachedCameras();
    Background_Init();
    Log().clear();
    g_AppSurfaceEnabled = g_bUsingAppSurface = false;
    g_ApplicationSurface = kNoApplicationSurface;
    g_ApplicationWidth = GLFrame::kW;
    g_ApplicationHeight = GLFrame::kH;
    g_OldApplicationWidth = GLFrame::kW;
    g_OldApplicationHeight = GLFrame::kH;
    g_KeepAspectRatio = false;
    Run_Room->m_width = GLFrame::kW;
    Run_Room->m_height = GLFrame::kH;
  }

  void TearDown() override {
    while (GR_Surface_StackDepth() > 0) QZKQL_surface_reset_target();
    GR_Surface_FreeAll();
    g_AppSurfaceEnabled = g_bUsingAppSurface = true;
    m_frame.End();
    Background_Free();
    g_CM.Clean();
    RoomFixture::TearDown();
  }

  // A texture of w x h pixels of one colour word (0xAABBGGRR), or of the colours a function gives.
  template <typename Colour>
  static int Texture(int w, int h, Colour colour) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y * w + x)] = colour(x, y);
    return GR_Texture_Create_And_Fill(w, h, reinterpret_cast<const uint8_t*>(pixels.data()),
                                      static_cast<uint32_t>(pixels.size() * 4));
  }
  static int SolidTexture(int w, int h, uint32_t word) {
    return Texture(w, h, [word](int, int) { return word; });
  }

  // A one-frame sprite drawn from a whole texture, origin (0, 0).
  int SolidSprite(int w, int h, uint32_t word) {
    const int index = AddSprite({0, 0, static_cast<float>(w - 1), static_cast<float>(h - 1)}, 0, 0);
    CSprite* s = Sprite_Data(index);
    s->m_numTextures = 1;
    s->m_pTextures = new int32_t[1]{SolidTexture(w, h, word)};  // the sprite owns it
    s->m_maxRadius = w + h;
    return index;
  }

  // An object whose draw events log "<name> <subtype>" for the given subtypes.
  int LoggingObject(const char* name, const std::vector<int>& subtypes) {
    const int object = AddObject(name);
    for (int subtype : subtypes) AddEvent(object, 8, subtype, LogEvent);
    return object;
  }
  static void LogEvent(CInstance* self, CInstance*) {
    Log().push_back(std::string(Object_Data(self->i_objindex)->m_pName) + " " + std::to_string(Current_Event_Number));
  }

  // A tile set of `count` tiles of tw x th side by side (no borders, one frame, tile t shows
  // itself), its image coloured by colour(x, y); returns its background index.
  template <typename Colour>
  int TileSet(int tw, int th, int count, Colour colour) {
    const int index = Background_AddEmpty();
    CBackground* b = Background_Data(index);
    b->m_texture = Texture(tw * count, th, colour);
    b->m_width = tw * count;
    b->m_height = th;
    b->m_tileWidth = tw;
    b->m_tileHeight = th;
    b->m_tileColumns = count;
    b->m_framesPerTile = 1;
    b->m_tileCount = count;
    std::vector<int32_t>& ids = m_tileIds.emplace_back();
    for (int t = 0; t < count; ++t) ids.push_back(t);
    b->m_pTileIds = ids.data();
    return index;
  }

  static tagQZRECT Screen() { return {0, 0, GLFrame::kW, GLFrame::kH}; }

  GLFrame m_frame;
  std::deque<std::vector<int32_t>> m_tileIds;
};

// 0xAABBGGRR of a pixel with its alpha ignored.
constexpr uint32_t RGB(uint32_t word) { return word & 0xFFFFFFu; }

}  // namespace roomdraw
