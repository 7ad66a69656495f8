// The sprite, texture and font asset built-ins through the built-in table: saving a sprite's
// frames as one PNG strip into the save area (read back with the PNG reader), answers for missing
// assets, and a texture made resident and discarded on the GL window.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/LoadSave.h"
#include "draw/Bitmap32.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "render/Graphics.h"
#include "render/ImageDecoders.h"
#include "render/RenderFixture.h"
#include "run/Function_Resource.h"
#include "run/Header.h"
#include "sprite/Sprite.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"

using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Num;
using builtin_call::Str;

namespace {

// The string is global because the area callbacks are captureless lambdas. They return its
// c_str(), so it must outlive each call.
std::string g_save;

class SpriteAssetBuiltins : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    MemoryManager::Init();
    int id = -1;
    // The resource built-ins are registered only once, on the first SetUp. The version globals are
    // changed just for registration and then restored.
    if (!Code_Function_Find("sprite_save_strip", &id)) {
      // The rows of a newer-generation data file of version 800 or later.
      const bool newer = g_isVesk;
      const int version = g_FileVersion;
      g_isVesk = true;
      g_FileVersion = 800;
      InitResourceFunctions();
      g_isVesk = newer;
      g_FileVersion = version;
    }
    Sprite_Init();
    // The trailing slash lets ReadSaved and the area callbacks join a relative name straight onto
    // the folder.
    g_save = save.Path() + "/";
    auto area = [] { return g_save.c_str(); };
    // The first three area getters all point at the temporary save folder, and the fourth is left
    // empty.
    LoadSave_SetAreaSource({area, area, area, nullptr});
  }
  void TearDown() override {
    LoadSave_SetAreaSource({});
    FINALIZE_Sprite_Main();
    RenderTest::TearDown();
  }
  // A bitmap sprite of `frames` frames of w x h, frame i filled with colours[i].
  static int StripSprite(int w, int h, const std::vector<uint32_t>& colours) {
    const int index = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(index);
    s->m_numb = static_cast<int>(colours.size());
    s->m_width = w;
    s->m_height = h;
    // The frame count and the bitmap count are kept equal, with one solid-colour CBitmap32 per
    // frame.
    s->m_numBitmaps = s->m_numb;
    s->m_ppBitmaps = new CBitmap32*[colours.size()];
    for (size_t i = 0; i < colours.size(); ++i) {
      s->m_ppBitmaps[i] = new CBitmap32(w, h, 0);
      for (int p = 0; p < w * h; ++p) s->m_ppBitmaps[i]->GetData()[p] = colours[i];
    }
    return index;
  }
  static std::vector<uint32_t> ReadSaved(const std::string& name, int* w, int* h) {
    std::ifstream in(g_save + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *w = *h = 0;
    // A missing or empty file gives an empty vector with w = h = 0, which lets tests check that
    // nothing was written.
    if (bytes.empty()) return {};
    uint32_t* pixels = ReadPNGFile(bytes.data(), static_cast<int>(bytes.size()), w, h, false);
    // The pixels are copied out before FreePNGFile is called. The size is computed in size_t, so w
    // * h is not formed in int.
    std::vector<uint32_t> out(pixels, pixels + static_cast<size_t>(*w) * *h);
    FreePNGFile();
    return out;
  }

  TempDir save;
};

TEST_F(SpriteAssetBuiltins, SaveStripPutsFrameIAtColumnsIWOnwards) {
  // Bitmap words are 0xAARRGGBB: red, green and blue frames, all opaque.
  const int sprite = StripSprite(16, 8, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu});
  // The name includes a subfolder, which the built-in must create or resolve inside the save area.
  Call("sprite_save_strip", {Num(sprite), Str("strips/s.png")});
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = ReadSaved("strips/s.png", &w, &h);
  // Three 16-wide frames placed side by side give a 48 x 8 strip.
  ASSERT_EQ(w, 48);
  ASSERT_EQ(h, 8);
  // Read back as 0xAABBGGRR.
  for (int x : {0, 15, 16, 31, 32, 47}) {
    const uint32_t expected = x < 16 ? RGBA(255, 0, 0, 255) : x < 32 ? RGBA(0, 255, 0, 255) : RGBA(0, 0, 255, 255);
    EXPECT_EQ(pixels[static_cast<size_t>(7 * 48 + x)], expected) << x;
  }
}

TEST_F(SpriteAssetBuiltins, SaveStripWritesNothingWhenAFrameHasNoBitmap) {
  const int sprite = StripSprite(4, 4, {0xFFFFFFFFu, 0xFFFFFFFFu});
  CSprite* s = Sprite_Data(sprite);
  // Frame 1 is left without a bitmap, which drives the built-in into its failure path.
  delete s->m_ppBitmaps[1];
  s->m_ppBitmaps[1] = nullptr;
  ConsoleCapture capture;
  Call("sprite_save_strip", {Num(sprite), Str("none.png")});
  EXPECT_EQ(capture.Count("sprite_save_strip() failed - Missing bitmap data\n"), 1);
  int w = 0, h = 0;
  // The failure must leave no file behind, not even a partial one.
  EXPECT_TRUE(ReadSaved("none.png", &w, &h).empty());
}

TEST_F(SpriteAssetBuiltins, MissingAssetsGiveTheirDefaults) {
  struct Case {
    const char* builtin;
    double expected;
  };
  // Index 99 names no asset. Getters answer -1 (font_get_size answers 0), and the exists queries
  // answer 0.
  const Case cases[] = {{"sprite_get_height", -1}, {"sprite_get_bbox_left", -1}, {"sprite_exists", 0},
                        {"font_get_size", 0},      {"font_get_first", -1},      {"font_exists", 0},
                        {"path_get_length", -1},   {"path_get_closed", 0},      {"path_exists", 0}};
  for (const Case& c : cases) EXPECT_EQ(CallNum(c.builtin, {Num(99)}), c.expected) << c.builtin;
  EXPECT_EQ(CallNum("path_get_point_x", {Num(99), Num(0)}), -1);
  builtin_call::Errors errors;
  // A missing font is reported and the call goes on: a font index outside the table gives 0.
  const int sprite = StripSprite(8, 8, {0xFFFFFFFFu});
  // Here the sprite exists but the font does not. In the next call both are missing, and the
  // sprite message is the one checked.
  EXPECT_EQ(CallNum("font_replace_sprite", {Num(99), Num(sprite), Num(32), Num(1), Num(0)}), 0);
  EXPECT_TRUE(errors.Reported("Trying to replace non-existing font."));
  EXPECT_EQ(CallNum("font_replace_sprite", {Num(99), Num(99), Num(32), Num(1), Num(0)}), 0);
  EXPECT_TRUE(errors.Reported("Trying to replace font from non-existing sprite."));
  // Clearing keeps the path check from matching errors left by the font calls.
  errors.Clear();
  Call("path_append", {Num(98), Num(99)});
  EXPECT_TRUE(errors.Reported("Appending to non-existing path."));
  // The reported path is the destination 98, not the appended path 99.
  EXPECT_FALSE(errors.Reported("Appending a non-existing path."));
}

TEST_F(SpriteAssetBuiltins, BoxEdgesAreCutTowardZero) {
  const int sprite = StripSprite(8, 8, {0xFFFFFFFFu});
  // Truncation goes toward zero: 3.7 becomes 3, -0.5 becomes 0 (not -1), and 7.9 becomes 7.
  Sprite_Data(sprite)->m_bbox = {3.7f, -0.5f, 6.2f, 7.9f};
  EXPECT_EQ(CallNum("sprite_get_bbox_left", {Num(sprite)}), 3);
  EXPECT_EQ(CallNum("sprite_get_bbox_top", {Num(sprite)}), 0);
  EXPECT_EQ(CallNum("sprite_get_bbox_bottom", {Num(sprite)}), 7);
}

TEST_F(SpriteAssetBuiltins, TexturesAreMadeResidentAndDiscarded) {
  std::vector<uint8_t> rgba(4 * 4 * 4, 0xFF);
  // This is a 4 x 4 texture of 64 bytes, every byte 0xFF.
  const int texture = GR_Texture_Create_And_Fill(4, 4, rgba.data(), static_cast<uint32_t>(rgba.size()));
  ASSERT_GE(texture, 0);
  // texture_flush and texture_prefetch both answer -1. Readiness flips from 0 to 1 only after the
  // prefetch.
  EXPECT_EQ(CallNum("texture_flush", {Num(texture)}), -1);
  EXPECT_EQ(CallNum("texture_is_ready", {Num(texture)}), 0);
  EXPECT_EQ(CallNum("texture_prefetch", {Num(texture)}), -1);
  EXPECT_EQ(CallNum("texture_is_ready", {Num(texture)}), 1);
  ConsoleCapture capture;
  // A string argument is taken as a group name. An unknown group answers 0 and prints exactly one
  // message.
  EXPECT_EQ(CallNum("texture_is_ready", {Str("no_group")}), 0);
  EXPECT_EQ(capture.Count("texture_is_ready(): Texture group no_group not found\n"), 1);
  GR_Texture_Free(texture);
}

}  // namespace

TEST_F(SpriteAssetBuiltins, SurfacesBecomeSpritesWithTheirPixels) {
  const int surface = GR_Surface_Create(8, 4, -1);
  ASSERT_GE(surface, 0);
  // The quad fills only the left 4 x 4 half of the 8 x 4 surface, so the right half keeps the
  // cleared colour.
  ASSERT_TRUE(QZKQL_surface_set_target(surface));
  Graphics::Clear(RGBA(20, 40, 60, 255), 1.0f, 0, eClear_Colour);
  Graphics::DrawQuad(nullptr, 0, 0, 4, 4, 0, 0, 1, 1, RGBA(200, 100, 0, 255));
  QZKQL_surface_reset_target();
  Graphics::Flush();
  // (surface, x, y, w, h, precise, remove background, smooth, preload, x origin, y origin)
  const double index = CallNum("sprite_create_from_surface", {Num(surface), Num(0), Num(0), Num(8), Num(4), Num(0),
                                                               Num(0), Num(0), Num(1), Num(2), Num(1)});
  // Only the sprite returned by this call is inspected below.
  CSprite* s = Sprite_Data(static_cast<int>(index));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_width, 8);
  EXPECT_EQ(s->m_height, 4);
  EXPECT_EQ(s->m_xOrigin, 2);
  ASSERT_EQ(s->m_numBitmaps, 1);
  const uint32_t* b = s->m_ppBitmaps[0]->GetData();
  // Pixel 0 is the top-left (0, 0), inside the quad. Pixel 7 is (7, 0), the top-right, outside it.
  EXPECT_EQ(b[0], CBitmap32::WordOfRGBA(RGBA(200, 100, 0, 255))) << "the drawn quad";
  EXPECT_EQ(b[7], CBitmap32::WordOfRGBA(RGBA(20, 40, 60, 255))) << "the cleared colour";
  // Drawn back from its own texture, about its origin.
  Set2DView(kWidth, kHeight);
  CSprite::ms_ignoreCull = true;
  // Drawn at (102, 101) with origin (2, 1), the sprite's top-left lands at (100, 100). So (101,
  // 101) is sprite pixel (1, 1) in the quad, and (107, 103) is pixel (7, 3), in the cleared part.
  s->Draw(0, 102, 101, 1, 1, 0, 0xFFFFFF, 1);
  Graphics::Flush();
  CSprite::ms_ignoreCull = false;
  EXPECT_EQ(ScreenPixel(101, 101), RGBA(200, 100, 0, 255));
  EXPECT_EQ(ScreenPixel(107, 103), RGBA(20, 40, 60, 255));
  // The surface is freed here because the fixture's TearDown does not free it.
  GR_Surface_Free(surface, false);
}
