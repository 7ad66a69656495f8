// The drawing built-ins on the GL window: flags read as floats against flags read as booleans,
// pixels read back through the view, and screen rectangles and surfaces saved as PNG files into the
// save area.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "GraphicsCall.h"
#include "data/LoadSave.h"
#include "draw/GraphicsHost.h"
#include "render/Graphics.h"
#include "render/ImageDecoders.h"
#include "render/ImageWriters.h"
#include "render/RenderFixture.h"
#include "support/Process.h"

using gfx::Call;
using gfx::R;

namespace {

std::string g_save;

class DrawingBuiltins : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    gfx::FamilyStart();
    g_save = save.Path() + "/";
    auto area = [] { return g_save.c_str(); };
    LoadSave_SetAreaSource({area, area, area, nullptr});
    savedShell = g_GraphicsShell;
    g_GraphicsShell.clientWidth = [] { return static_cast<int>(kWidth); };
    g_GraphicsShell.clientHeight = [] { return static_cast<int>(kHeight); };
    Call("draw_set_colour", {R(0xFFFFFF)});
  }
  void TearDown() override {
    g_GraphicsShell = savedShell;
    LoadSave_SetAreaSource({});
    RenderTest::TearDown();
  }
  // The PNG in the save area: its size and pixels (empty when there is no file).
  static std::vector<uint32_t> ReadSaved(const std::string& name, int* w, int* h) {
    std::ifstream in(g_save + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *w = *h = 0;
    if (bytes.empty()) return {};
    uint32_t* pixels = ReadPNGFile(bytes.data(), static_cast<int>(bytes.size()), w, h, false);
    std::vector<uint32_t> out(pixels, pixels + static_cast<size_t>(*w) * *h);
    FreePNGFile();
    return out;
  }

  TempDir save;
  GraphicsShellHooks savedShell;
};

}  // namespace

TEST_F(DrawingBuiltins, TriangleFlagIsAFloatRectangleFlagABool) {
  Call("draw_triangle", {R(100), R(100), R(160), R(100), R(100), R(160), R(0.3)});
  Call("draw_rectangle", {R(200), R(100), R(260), R(160), R(0.3)});
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(110, 110), RGBA(0, 0, 0, 255)) << "0.3 outlines a triangle";
  EXPECT_EQ(ScreenPixel(100, 100), RGBA(255, 255, 255, 255));
  EXPECT_EQ(ScreenPixel(230, 130), RGBA(255, 255, 255, 255)) << "and fills a rectangle";
}

TEST_F(DrawingBuiltins, PixelsReadBack) {
  Call("draw_rectangle", {R(0), R(0), R(20), R(20), R(0)});
  Graphics::Flush();
  EXPECT_EQ(Call("draw_getpixel_ext", {R(5), R(5)}).result.val, 4294967295.0);
  EXPECT_EQ(Call("draw_getpixel", {R(5), R(5)}).result.val, 16777215.0);
  EXPECT_EQ(Call("draw_getpixel_ext", {R(30), R(30)}).result.val, static_cast<double>(RGBA(0, 0, 0, 255)));
}

TEST_F(DrawingBuiltins, ScreenPartsSavedAsPNG) {
  Call("draw_clear_alpha", {R(0), R(0)});
  Call("draw_rectangle_colour", {R(0), R(0), R(15), R(15), R(0xFF), R(0xFF), R(0xFF), R(0xFF), R(0)});
  Graphics::Flush();
  // The rectangle starts outside the window: the part inside is saved, made opaque, in a folder the
  // save creates.
  Call("screen_save_part", {gfx::Str("shots/part.png"), R(-10), R(-10), R(50), R(50)});
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = ReadSaved("shots/part.png", &w, &h);
  ASSERT_EQ(w, 40);
  ASSERT_EQ(h, 40);
  EXPECT_EQ(pixels[0], RGBA(255, 0, 0, 255));
  EXPECT_EQ(pixels[39 * 40 + 39], RGBA(0, 0, 0, 255)) << "transparent pixels are saved opaque";

  // Rectangles with nothing inside the window write nothing.
  Call("screen_save_part", {gfx::Str("empty.png"), R(kWidth), R(0), R(50), R(50)});
  Call("screen_save_part", {gfx::Str("empty.png"), R(-100), R(0), R(50), R(50)});
  Call("screen_save_part", {gfx::Str("empty.png"), R(0), R(0), R(-2147483648.0), R(50)});
  ReadSaved("empty.png", &w, &h);
  EXPECT_EQ(w, 0);

  Call("screen_save", {gfx::Str("whole.png")});
  ReadSaved("whole.png", &w, &h);
  EXPECT_GT(w, 0);

  // A write stopped before its rename, as a crash there would stop it, keeps the old picture whole;
  // so does a save of a view target's picture to a path.
  g_pWriteFileBeforeRename = [](const char*, const char*) { return false; };
  Call("screen_save_part", {gfx::Str("whole.png"), R(0), R(0), R(5), R(5)});
  EXPECT_FALSE(WritePNG32AtPath((g_save + "whole.png").c_str(), pixels.data(), 2, 2));
  g_pWriteFileBeforeRename = nullptr;
  ReadSaved("whole.png", &w, &h);
  EXPECT_GT(w, 5);
}

TEST_F(DrawingBuiltins, SurfacesSavedAsPNGKeepTheirAlpha) {
  const double surface = Call("surface_create", {R(8), R(4)}).result.val;
  Call("surface_set_target", {R(surface)});
  Call("draw_clear_alpha", {R(0xFF), R(0)});
  Call("surface_reset_target", {});
  Call("surface_save", {R(surface), gfx::Str("surf/whole.png")});
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = ReadSaved("surf/whole.png", &w, &h);
  ASSERT_EQ(w, 8);
  ASSERT_EQ(h, 4);
  EXPECT_EQ(pixels[0], RGBA(255, 0, 0, 0));
  EXPECT_EQ(pixels[31], RGBA(255, 0, 0, 0));

  Call("surface_save_part", {R(surface), gfx::Str("part.png"), R(2), R(1), R(3), R(2)});
  ReadSaved("part.png", &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  Call("surface_free", {R(surface)});
}

TEST_F(DrawingBuiltins, PathsAndTexturesThatDoNotExist) {
  EXPECT_EQ(Call("draw_path", {R(0), R(100), R(100), R(1)}).error, "Trying to drawn non-existing path.");
  EXPECT_EQ(Call("draw_primitive_begin_texture", {R(4), R(123456789)}).error, "Illegal texture supplied.");
  Call("draw_primitive_end");
}
