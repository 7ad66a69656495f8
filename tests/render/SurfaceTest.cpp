// Surfaces on a real GL context: ids, the target stack and its limits, pixel reads, the
// out-of-bounds screenshot, copies that leave the stack and states alone, a surface drawn to the
// screen staying upright, and the surface built-ins' argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RenderFixture.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "draw/Function_Surface.h"
#include "draw/GraphicsState.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "render/Bitmap.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "support/ConsoleCapture.h"

namespace {

// Wraps a double in a value the way a built-in returns a real.
RValue Real(double d) {
  RValue v{};
  Result_Real(v, d);
  return v;
}

RValue Call(const char* name, std::vector<RValue> args) {
  int id = -1;
  // The surface built-ins are registered on first use, detected by surface_create not being found.
  if (!Code_Function_Find("surface_create", &id)) InitSurfaceFunctions();
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  RValue result{};
  // The result starts undefined, so a routine that sets nothing is seen as such; the resize check
  // on a surface in use relies on this.
  result.kind = VALUE_UNDEFINED;
  the_functions[id].f_routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

// Reports are flagged, not shown; Reported compares the last message.
struct Errors {
  // Saves the suppress flag, suppresses reports and clears the occurred flag; the destructor
  // restores the first and clears the second.
  Errors() : saved(g_fSuppressErrors) {
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
  }
  ~Errors() {
    g_fSuppressErrors = saved;
    Code_Error_Occured = false;
  }
  // The flag must be set and the last message must match exactly; tests clear Code_Error_Occured
  // between checks so an earlier report cannot count.
  bool Reported(const char* message) const { return Code_Error_Occured && std::strcmp(Error_LastMessage(), message) == 0; }
  bool Any() const { return Code_Error_Occured; }
  bool saved;
};

// Fills a rectangle of a surface with one pixel word.
void Fill(int id, int x, int y, int w, int h, uint32_t rgba) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, rgba);
  Graphics::Surface_SetRect(pixels.data(), GR_Texture_Get_Surface(GR_Surface_Get_Texture(id)), x, y, w, h);
}

class Surfaces : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Each test starts with g_isVesk off; the target stack test turns it on only for its last
    // check.
    g_isVesk = false;
  }
  void TearDown() override {
    while (GR_Surface_StackDepth() > 0) QZKQL_surface_reset_target();
    GR_Surface_FreeAll();
    RenderTest::TearDown();
  }
};

}  // namespace

TEST_F(Surfaces, IdsAndTheTargetStack) {
  const int a = GR_Surface_Create(16, 16, -1);
  const int b = GR_Surface_Create(16, 16, -1);
  ASSERT_GE(a, 0);
  EXPECT_EQ(b, a + 1);
  GR_Surface_Free(a, false);
  EXPECT_EQ(GR_Surface_Create(16, 16, -1), b + 1) << "ids are not reused";
  EXPECT_EQ(GR_Surface_Create(16, 16, 999), -1) << "an id without a surface";

  Errors e;
  const float viewW = g_ViewAreaW;
  // Fills the stack, alternating b and the id made after freeing a; one more push is refused with
  // the stack-full report, and so is a push through set_target_ext.
  for (int i = 0; i < kSurfaceStackSize; ++i) ASSERT_TRUE(QZKQL_surface_set_target(i % 2 == 0 ? b : b + 1)) << i;
  EXPECT_FALSE(e.Any());
  EXPECT_FALSE(QZKQL_surface_set_target(b));
  EXPECT_TRUE(e.Reported("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."));
  Code_Error_Occured = false;
  EXPECT_FALSE(QZKQL_surface_set_target_ext(2, b));
  EXPECT_TRUE(e.Reported("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."));
  while (GR_Surface_StackDepth() > 0) ASSERT_TRUE(QZKQL_surface_reset_target());
  EXPECT_EQ(g_ViewAreaW, viewW) << "the view comes back";
  EXPECT_EQ(QZKQL_surface_get_target(), -1);

  Code_Error_Occured = false;
  EXPECT_FALSE(QZKQL_surface_reset_target());
  EXPECT_TRUE(e.Reported("Unbalanced surface stack. you are trying to pop a surface that has not been set."));
  Code_Error_Occured = false;
  EXPECT_FALSE(QZKQL_surface_set_target_ext(4, b));
  EXPECT_FALSE(QZKQL_surface_set_target_ext(-1, b));
  EXPECT_FALSE(e.Any()) << "a bad index is refused silently";

  // The same surface twice pushes twice and the inner reset rebinds nothing.
  ASSERT_TRUE(QZKQL_surface_set_target(b));
  ASSERT_TRUE(QZKQL_surface_set_target(b));
  EXPECT_EQ(GR_Surface_StackDepth(), 2);
  ASSERT_TRUE(QZKQL_surface_reset_target());
  EXPECT_EQ(QZKQL_surface_get_target(), b);
  ASSERT_TRUE(QZKQL_surface_reset_target());

  // Newer runtime with no active camera: the reset restores the view area.
  g_isVesk = true;
  GR_D3D_Set_View_Area(5, 6, 70, 80, 0);
  // With g_isVesk on, the pop puts back the view area set before the push: X was changed to -1 and
  // comes back as 5, and H as 80.
  ASSERT_TRUE(QZKQL_surface_set_target(b));
  g_ViewAreaX = -1;
  ASSERT_TRUE(QZKQL_surface_reset_target());
  EXPECT_EQ(g_ViewAreaX, 5.0f);
  EXPECT_EQ(g_ViewAreaH, 80.0f);
}

TEST_F(Surfaces, PixelsScreenshotAndCopy) {
  const int s = static_cast<int>(Call("surface_create", {Real(100), Real(100)}).val);
  ASSERT_TRUE(GR_Surface_Exists(s));
  Fill(s, 0, 0, 100, 100, RGBA(255, 255, 255, 255));
  // getpixel drops alpha, so white gives 0xFFFFFF = 16777215; getpixel_ext keeps it, giving
  // 0xFFFFFFFF = 4294967295.
  EXPECT_EQ(Call("surface_getpixel", {Real(s), Real(3), Real(4)}).val, 16777215.0);
  EXPECT_EQ(Call("surface_getpixel_ext", {Real(s), Real(3), Real(4)}).val, 4294967295.0);

  Fill(s, 0, 0, 10, 10, RGBA(0, 255, 0, 255));
  {
    ConsoleCapture console;
    // The rectangle from (-10, -10) of side 20 overlaps the surface only at shot pixels 10 to 19,
    // which are surface pixels 0 to 9, the green square; the rest stays 0.
    IBitmap* shot = GR_Surface_Screenshot_Part(s, -10, -10, 20, 20);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetWidth(), 20);
    EXPECT_EQ(shot->GetHeight(), 20);
    int stride = 0;
    const auto* rows = reinterpret_cast<const uint32_t*>(shot->LockBits(0, nullptr, &stride));
    // 20 pixels of 4 bytes make 80-byte rows with no padding, which the indexing below assumes.
    ASSERT_EQ(stride, 80);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        ASSERT_EQ(rows[y * 20 + x], x >= 10 && y >= 10 ? RGBA(0, 255, 0, 255) : 0u) << x << "," << y;
    delete shot;
    EXPECT_EQ(console.Count("Trying to grab data from outside surface bounds: x = -10, y = -10, w = 20, h = 20\n"), 1);
  }

  // A copy takes the source's pixels as they are (blending off) and leaves stack and states alone.
  const int d = GR_Surface_Create(100, 100, -1);
  Fill(d, 0, 0, 100, 100, RGBA(0, 0, 255, 255));
  Fill(s, 0, 0, 100, 100, RGBA(255, 0, 0, 128));
  // Blending and depth are on before the copy; the checks expect both still on after it, with the
  // stack depth unchanged.
  g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
  g_States.SetRenderState(eRS_ZEnable, 1);
  const int depth = GR_Surface_StackDepth();
  Call("surface_copy_part", {Real(d), Real(10), Real(20), Real(s), Real(0), Real(0), Real(5), Real(5)});
  EXPECT_EQ(GR_Surface_StackDepth(), depth);
  EXPECT_EQ(g_States.GetRenderState(eRS_AlphaBlendEnable), 1u);
  EXPECT_EQ(g_States.GetRenderState(eRS_ZEnable), 1u);
  // The 5 x 5 copy lands at (10, 20): (12, 22) is inside and gets the half-alpha red unblended,
  // while (16, 22) is outside and stays blue.
  EXPECT_EQ(Call("surface_getpixel_ext", {Real(d), Real(12), Real(22)}).val, static_cast<double>(RGBA(255, 0, 0, 128)));
  EXPECT_EQ(Call("surface_getpixel_ext", {Real(d), Real(16), Real(22)}).val, static_cast<double>(RGBA(0, 0, 255, 255)));
}

TEST_F(Surfaces, DrawnToTheScreenUpright) {
  const int s = GR_Surface_Create(64, 64, -1);
  Fill(s, 0, 0, 64, 32, RGBA(255, 0, 0, 255));
  Fill(s, 0, 32, 64, 32, RGBA(0, 0, 255, 255));
  // Top half red, bottom half blue; drawn at (100, 100), screen row 104 is surface row 4 and row
  // 160 is row 60, so a flipped draw would swap the colours.
  Call("draw_surface", {Real(s), Real(100), Real(100)});
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(130, 104), RGBA(255, 0, 0, 255));
  EXPECT_EQ(ScreenPixel(130, 160), RGBA(0, 0, 255, 255));
}

TEST_F(Surfaces, BuiltinChecks) {
  Errors e;
  EXPECT_EQ(Call("surface_create", {Real(0), Real(10)}).val, -1.0);
  EXPECT_TRUE(e.Reported("Can't create a surface with either a width or height with a value less than or equal to zero"));

  const int s = static_cast<int>(Call("surface_create", {Real(8), Real(8)}).val);
  // The application surface's resize waits for the room drawing, so the largest size is only checked.
  const int savedApp = g_ApplicationSurface;
  g_ApplicationSurface = s;
  Code_Error_Occured = false;
  // An 8192 square is accepted for the application surface without a report; only
  // g_NewApplicationSize is set, and it is cleared again with the saved surface put back.
  EXPECT_EQ(Call("surface_resize", {Real(s), Real(8192), Real(8192)}).val, 1.0);
  EXPECT_FALSE(e.Any());
  EXPECT_TRUE(g_NewApplicationSize);
  g_NewApplicationSize = false;
  g_ApplicationSurface = savedApp;
  // 8193 is one past the largest side that was accepted, and 0 is below the smallest; both report
  // invalid dimensions.
  for (const auto& size : {std::pair{8193, 10}, std::pair{0, 10}}) {
    Code_Error_Occured = false;
    Call("surface_resize", {Real(s), Real(size.first), Real(size.second)});
    EXPECT_TRUE(e.Reported("Invalid surface dimensions")) << size.first;
  }
  ASSERT_TRUE(QZKQL_surface_set_target(s));
  Code_Error_Occured = false;
  EXPECT_NE(Call("surface_resize", {Real(s), Real(16), Real(16)}).kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_TRUE(e.Reported(
      "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface stack."));
  Call("surface_free", {Real(s)});
  // Freeing fails while the surface is a target; after the pop, both resize and free work.
  EXPECT_TRUE(GR_Surface_Exists(s)) << "a surface on the stack is not freed";
  ASSERT_TRUE(QZKQL_surface_reset_target());
  EXPECT_EQ(Call("surface_resize", {Real(s), Real(16), Real(16)}).val, 1.0);
  EXPECT_EQ(GR_Surface_Get_Width(s), 16);
  Call("surface_free", {Real(s)});
  // A freed id gives -1 for the width and a pointer value of -1 for the texture.
  EXPECT_EQ(Call("surface_get_width", {Real(s)}).val, -1.0);
  RValue texture = Call("surface_get_texture", {Real(s)});
  EXPECT_EQ(texture.kind, static_cast<uint32_t>(VALUE_PTR));
  EXPECT_EQ(texture.v64, -1);
}
