// Nine-slice sprites: the settings object's script properties, the built-ins that attach and
// create it, and the sliced drawing of data-file sprites carrying the settings block, read back as
// vertices from the batch (exact positions and texture coordinates) and as pixels on the GL window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GraphicsCall.h"
#include "core/ArrayAccess.h"
#include "core/RuntimeMode.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Sprites.h"
#include "datafile/TexturePageEntries.h"
#include "datafile/Textures.h"
#include "draw/DrawVertex.h"
#include "render/Graphics.h"
#include "render/RenderFixture.h"
#include "render/VertexBatch.h"
#include "run/Function_Resource.h"
#include "run/Header.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/ImageChunks.h"
#include "support/ImageEncode.h"

using datafile::Bytes;

namespace {

constexpr int kPageW = 64;

// The colour of frame pixel (x, y) of the 32 x 32 frame: one per region of guides 8.
uint32_t RegionColour(int x, int y) {
  const int i = x < 8 ? 0 : (x < 24 ? 1 : 2), j = y < 8 ? 0 : (y < 24 ? 1 : 2);
  return RGBA(30 + 100 * i, 30 + 100 * j, 90, 255);
}

// The page: the whole frame at x 0-31 and, at x 32-60, the same frame trimmed of its first three
// columns.
Bytes PagePNG() {
  std::vector<uint32_t> page(kPageW * 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      page[static_cast<size_t>(y * kPageW + x)] = RegionColour(x, y);
      if (x >= 3) page[static_cast<size_t>(y * kPageW + 32 + x - 3)] = RegionColour(x, y);
    }
  return testimg::EncodePNGRGBA(kPageW, 32, page.data());
}

datafile::SpriteEntry Record(const char* name, int size, datafile::Label frame, bool nineSlice) {
  datafile::SpriteEntry s;
  s.name = name;
  s.width = s.height = size;
  s.boxRight = s.boxBottom = size - 1;
  s.frames = {frame};
  if (nineSlice) s.nineSlice = datafile::SpriteNineSlice{8, 8, 8, 8, true, {}};
  return s;
}

// One sliced cell as the batch holds it: its vertices' extent and texture extent in page pixels.
struct Cell {
  float x0, x1, y0, y1, u0, u1, v0, v1;
};

Cell CellOf(const SVertex* v) {
  Cell c{v[0].x, v[0].x, v[0].y, v[0].y, v[0].u, v[0].u, v[0].v, v[0].v};
  for (int i = 1; i < 6; ++i) {
    c.x0 = std::min(c.x0, v[i].x), c.x1 = std::max(c.x1, v[i].x);
    c.y0 = std::min(c.y0, v[i].y), c.y1 = std::max(c.y1, v[i].y);
    c.u0 = std::min(c.u0, v[i].u), c.u1 = std::max(c.u1, v[i].u);
    c.v0 = std::min(c.v0, v[i].v), c.v1 = std::max(c.v1, v[i].v);
  }
  c.u0 *= kPageW, c.u1 *= kPageW, c.v0 *= 32, c.v1 *= 32;
  return c;
}

#define EXPECT_SPAN(cell, lo, hi, a, b) \
  do {                                  \
    EXPECT_FLOAT_EQ((cell).lo, (a));    \
    EXPECT_FLOAT_EQ((cell).hi, (b));    \
  } while (0)

// Reads a property through its accessor, as member access does; index for an element.
RValue Get(CNineSliceData* obj, const char* name, int index = ARRAY_INDEX_NO_INDEX) {
  RValue out{};
  out.kind = VALUE_UNDEFINED;
  GET_RValue_Property(&out, obj->m_pPrototype->FindValue(name), obj, index);
  return out;
}

void Set(CNineSliceData* obj, const char* name, RValue v, int index = ARRAY_INDEX_NO_INDEX) {
  SET_RValue_Property(obj->m_pPrototype->FindValue(name), &v, obj, index);
  FREE_RValue(&v);
}

class NineSlices : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    savedVesk = g_isVesk;
    g_isVesk = true;
    gfx::FamilyStart();
    int id = -1;
    if (!Code_Function_Find("sprite_save_strip", &id)) {
      const int version = g_FileVersion;
      g_FileVersion = 800;
      InitResourceFunctions();
      g_FileVersion = version;
    }
    datafile::Writer w;
    datafile::TPageEntry trimmed = datafile::WholeFrame(0, 32, 0, 32, 32);
    trimmed.sourceW = trimmed.targetW = 29;
    trimmed.targetX = 3;
    std::vector<datafile::Label> e = datafile::WriteTexturePageEntries(
        w, {datafile::WholeFrame(0, 0, 0, 32, 32), trimmed, datafile::WholeFrame(0, 0, 0, 16, 16)});
    datafile::WriteSprites(w, {Record("spr_nine", 32, e[0], true), Record("spr_trim", 32, e[1], true),
                               Record("spr_plain", 32, e[0], false), Record("spr_small", 16, e[2], false)});
    datafile::WriteTextures(w, {{0, 0, PagePNG()}});
    file = w.Finish();
    testimg::LoadImageChunks(file);
    CSprite::ms_ignoreCull = true;
    Graphics::Flush();
  }
  void TearDown() override {
    Graphics::Flush();
    CSprite::ms_ignoreCull = false;
    testimg::FreeImageChunks();
    g_isVesk = savedVesk;
    RenderTest::TearDown();
  }
  static CSprite* Find(const char* name) { return Sprite_Data(Sprite_Find(name)); }
  static CNineSliceData* Settings(const char* name) { return Find(name)->m_pNineSlice; }

  // Draws through the settings of `name` at (0, 0) and returns the vertices written.
  static std::vector<SVertex> Sliced(const char* name, float w, float h, CNineSliceData* settings = nullptr) {
    Graphics::Flush();
    const int mark = g_CurrentVertexCount;
    CSprite* s = Find(name);
    (settings != nullptr ? settings : s->m_pNineSlice)->Draw(0, 0, w, h, 0, 0xFFFFFF, 1, 0, s, false);
    const auto* v = reinterpret_cast<const SVertex*>(SrcVerts);
    return std::vector<SVertex>(v + mark, v + g_CurrentVertexCount);
  }
  // The cells whose extent lies inside the rectangle, in the order written.
  static std::vector<Cell> CellsIn(const std::vector<SVertex>& v, float x0, float y0, float x1, float y1) {
    std::vector<Cell> out;
    for (size_t i = 0; i + 6 <= v.size(); i += 6) {
      const Cell c = CellOf(&v[i]);
      if (c.x0 >= x0 && c.x1 <= x1 && c.y0 >= y0 && c.y1 <= y1 && c.x1 > c.x0 && c.y1 > c.y0) out.push_back(c);
    }
    return out;
  }

  bool savedVesk = false;
  Bytes file;
};

}  // namespace

TEST_F(NineSlices, PropertiesReadWriteAndRefuse) {
  auto* obj = new CNineSliceData();
  for (const char* name : {"left", "top", "right", "bottom", "enabled"}) EXPECT_EQ(Get(obj, name).val, 0.0) << name;
  RValue modes = Get(obj, "tilemode");
  EXPECT_EQ(builtin_call::Elements(modes), (std::vector<double>{0, 0, 0, 0, 0}));
  FREE_RValue(&modes);

  ConsoleCapture console;
  builtin_call::Errors errors;
  Set(obj, "tilemode", builtin_call::Array({1, 2, 7, -1, 4, 9}));
  EXPECT_EQ(std::vector<int32_t>(obj->m_tileMode, obj->m_tileMode + 5), (std::vector<int32_t>{1, 2, 0, 0, 4}));
  EXPECT_EQ(console.Count("defaulting to stretch mode\n"), 2) << console.Text();
  EXPECT_EQ(console.Count("Invalid mode (7)"), 1);
  EXPECT_FALSE(errors.Any());

  Set(obj, "tilemode", builtin_call::Array({3, 3, 3}));
  EXPECT_TRUE(errors.Reported("Array passed to tilemode property is too small - should have 5 elements"));
  errors.Clear();
  Set(obj, "tilemode", builtin_call::Num(3));
  EXPECT_FALSE(errors.Any());
  EXPECT_EQ(obj->m_tileMode[0], 1) << "neither changed anything";

  // One element is stored as given; an index outside the five is refused.
  Set(obj, "tilemode", builtin_call::Num(9), 2);
  EXPECT_EQ(obj->m_tileMode[2], 9);
  EXPECT_EQ(Get(obj, "tilemode", 2).val, 9.0);
  Set(obj, "tilemode", builtin_call::Num(1), 5);
  EXPECT_TRUE(errors.Reported("trying to access index 5 from an array with 5 elements"));
  errors.Clear();

  RValue indexed = Get(obj, "left", 0);
  EXPECT_TRUE(errors.Reported("trying to index a property which is not an array"));
  FREE_RValue(&indexed);
  errors.Clear();
  Set(obj, "left", builtin_call::Num(4), 0);
  EXPECT_EQ(obj->m_left, 0);

  // The switch leaves the cache as it is; a guide marks it for a rebuild.
  obj->m_cache.m_dirty = false;
  Set(obj, "enabled", builtin_call::Num(1));
  EXPECT_TRUE(obj->m_enabled);
  EXPECT_FALSE(obj->m_cache.m_dirty);
  Set(obj, "left", builtin_call::Num(6.7));
  EXPECT_EQ(obj->m_left, 6);
  EXPECT_TRUE(obj->m_cache.m_dirty);
}

TEST_F(NineSlices, BuiltinsAttachDetachAndCreate) {
  using builtin_call::Call;
  using builtin_call::Num;
  const int plain = Sprite_Find("spr_plain");
  ASSERT_GE(plain, 0);
  EXPECT_EQ(Find("spr_plain")->m_pNineSlice, nullptr);
  RValue got = Call("sprite_get_nineslice", {Num(plain)});
  ASSERT_EQ(got.kind, static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(got.pObj->m_kind, OBJECT_KIND_NINESLICE);
  EXPECT_EQ(got.pObj, Find("spr_plain")->m_pNineSlice) << "attached";
  RValue again = Call("sprite_get_nineslice", {Num(plain)});
  EXPECT_EQ(again.pObj, got.pObj);

  ConsoleCapture console;
  EXPECT_EQ(builtin_call::CallNum("sprite_set_nineslice", {Num(plain), Num(-1)}), -1.0);
  EXPECT_EQ(Find("spr_plain")->m_pNineSlice, nullptr);
  EXPECT_EQ(Find("spr_plain")->m_pGCProxy, nullptr);

  // An object of another kind is refused; a nine-slice object attaches.
  RValue other{};
  other.kind = VALUE_OBJECT;
  other.pObj = got.pObj->m_pPrototype;
  Call("sprite_set_nineslice", {Num(plain), other});
  EXPECT_EQ(console.Count("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n"),
            1);
  RValue made = Call("sprite_nineslice_create");
  ASSERT_EQ(made.kind, static_cast<uint32_t>(VALUE_OBJECT));
  Call("sprite_set_nineslice", {Num(plain), made});
  EXPECT_EQ(Find("spr_plain")->m_pNineSlice, made.pObj);
  EXPECT_NE(Find("spr_plain")->m_pGCProxy, nullptr);
  EXPECT_EQ(builtin_call::CallNum("sprite_get_nineslice", {Num(999)}), -1.0);
  EXPECT_EQ(console.Count("Sprite id 999 not found\n"), 1);

  // The data file's block, and sprite_get_info showing it.
  CNineSliceData* block = Settings("spr_nine");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->m_left + block->m_top + block->m_right + block->m_bottom, 32);
  EXPECT_TRUE(block->m_enabled);
  gfx::Outcome info = gfx::Call("sprite_get_info", {gfx::R(Sprite_Find("spr_nine"))});
  RValue* member = gfx::Member(info.result, "nineslice");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->pObj, block);
  gfx::Outcome none = gfx::Call("sprite_get_info", {gfx::R(Sprite_Find("spr_small"))});
  ASSERT_NE(gfx::Member(none.result, "nineslice"), nullptr);
  EXPECT_EQ(gfx::Member(none.result, "nineslice")->kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(NineSlices, StretchedGridAtSizesAboveAndBelowTheGuides) {
  // 96 x 64: columns 0, 8, 88, 96 and rows 0, 8, 56, 64 from frame columns 0, 8, 24, 32.
  std::vector<SVertex> v = Sliced("spr_nine", 96, 64);
  ASSERT_EQ(v.size(), 54u);
  const float xs[4] = {0, 8, 88, 96}, ys[4] = {0, 8, 56, 64}, src[4] = {0, 8, 24, 32};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const Cell c = CellOf(&v[static_cast<size_t>(6 * (3 * j + i))]);
      EXPECT_SPAN(c, x0, x1, xs[i], xs[i + 1]);
      EXPECT_SPAN(c, y0, y1, ys[j], ys[j + 1]);
      EXPECT_SPAN(c, u0, u1, src[i], src[i + 1]);
      EXPECT_SPAN(c, v0, v1, src[j], src[j + 1]);
    }

  // 12 wide: the centre is empty and the right column shows frame pixels 24-28 at 8-12.
  v = Sliced("spr_nine", 12, 32);
  Cell centre = CellOf(&v[6]), right = CellOf(&v[12]);
  EXPECT_EQ(centre.x1 - centre.x0, 0.0f);
  EXPECT_SPAN(right, x0, x1, 8, 12);
  EXPECT_SPAN(right, u0, u1, 24, 28);
  // 4 wide: only frame pixels 0-4 of the left column.
  v = Sliced("spr_nine", 4, 32);
  Cell left = CellOf(&v[0]);
  EXPECT_SPAN(left, x0, x1, 0, 4);
  EXPECT_SPAN(left, u0, u1, 0, 4);
  EXPECT_EQ(CellOf(&v[12]).x1 - CellOf(&v[12]).x0, 0.0f);

  // Mirrored: the grid lies left of x and the first triangle starts at the bottom-left corner.
  v = Sliced("spr_nine", -96, 64);
  EXPECT_SPAN(CellOf(&v[0]), x0, x1, -8, 0);
  EXPECT_SPAN(CellOf(&v[12]), x0, x1, -96, -88);
  EXPECT_FLOAT_EQ(v[0].y, 8);
  EXPECT_FLOAT_EQ(v[2].y, 0);
  v = Sliced("spr_nine", 96, 64);
  EXPECT_FLOAT_EQ(v[0].y, 0) << "unmirrored, top-left first";
}

TEST_F(NineSlices, GuidesLeavingNoCentreKeepTheRightColumnAtTheEdge) {
  CNineSliceData* s = Settings("spr_nine");
  s->m_left = s->m_right = 16;
  for (int mode : {0, 1}) {
    s->m_tileMode[NINESLICE_CENTRE] = mode;
    s->m_cache.m_dirty = true;
    const std::vector<SVertex> v = Sliced("spr_nine", 50, 32);
    for (const SVertex& p : v) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.u)) << mode;
    const std::vector<Cell> right = CellsIn(v, 34, 0, 50, 32);
    ASSERT_FALSE(right.empty()) << mode;
    EXPECT_SPAN(right[0], x0, x1, 34, 50);
    EXPECT_SPAN(right[0], u0, u1, 16, 32);
    EXPECT_TRUE(CellsIn(v, 16, 0, 34, 32).empty()) << "nothing drawn between the columns";
  }
}

TEST_F(NineSlices, TiledCentresRepeatMirrorHideAndStaySingle) {
  CNineSliceData* s = Settings("spr_nine");
  // Repeat: copies at 8-24 and 24-32, the second showing the first half of the source.
  s->m_tileMode[NINESLICE_CENTRE] = NINESLICE_REPEAT;
  std::vector<Cell> c = CellsIn(Sliced("spr_nine", 40, 32), 8, 8, 32, 24);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_SPAN(c[0], x0, x1, 8, 24);
  EXPECT_SPAN(c[0], u0, u1, 8, 24);
  EXPECT_SPAN(c[1], x0, x1, 24, 32);
  EXPECT_SPAN(c[1], u0, u1, 8, 16);

  // Mirror: the second copy's u runs right to left.
  s->m_tileMode[NINESLICE_CENTRE] = NINESLICE_MIRROR;
  s->m_cache.m_dirty = true;
  // Drawn 56 wide the centre spans 8-48: copies at 8-24, 24-40 (mirrored) and 40-48.
  std::vector<SVertex> v = Sliced("spr_nine", 56, 32);
  int mirrored = 0;
  for (size_t q = 0; q + 6 <= v.size(); q += 6) {
    const Cell cell = CellOf(&v[q]);
    if (cell.x0 != 24 || cell.x1 != 40 || cell.y0 != 8 || cell.y1 != 24) continue;
    ++mirrored;
    for (size_t k = q; k < q + 6; ++k) EXPECT_FLOAT_EQ(v[k].u * kPageW, v[k].x == 24 ? 24 : 8) << v[k].x;
  }
  EXPECT_EQ(mirrored, 1);

  // Hide everywhere: the four corners only.
  for (int32_t& m : s->m_tileMode) m = NINESLICE_HIDE;
  s->m_cache.m_dirty = true;
  v = Sliced("spr_nine", 96, 64);
  ASSERT_EQ(v.size(), 24u);
  EXPECT_EQ(CellsIn(v, 0, 0, 8, 8).size() + CellsIn(v, 88, 56, 96, 64).size(), 2u);

  // A mode written out of range draws as single: one unscaled copy at the top of the right edge.
  for (int32_t& m : s->m_tileMode) m = NINESLICE_STRETCH;
  Set(s, "tilemode", builtin_call::Num(9), NINESLICE_RIGHT);
  c = CellsIn(Sliced("spr_nine", 32, 64), 24, 8, 32, 56);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_SPAN(c[0], y0, y1, 8, 24);
}

TEST_F(NineSlices, TrimmedFramesStartInsideTheLeftColumnInBothPaths) {
  CNineSliceData* s = Settings("spr_trim");
  for (int mode : {NINESLICE_STRETCH, NINESLICE_REPEAT}) {
    s->m_tileMode[NINESLICE_CENTRE] = mode;
    s->m_cache.m_dirty = true;
    const std::vector<Cell> left = CellsIn(Sliced("spr_trim", 96, 64), 0, 0, 8, 8);
    ASSERT_EQ(left.size(), 1u) << mode;
    EXPECT_SPAN(left[0], x0, x1, 3, 8);
    EXPECT_SPAN(left[0], u0, u1, 32, 37);
  }
}

TEST_F(NineSlices, CacheIsKeyedBySizeFrameAndSprite) {
  CNineSliceData* s = Settings("spr_nine");
  s->m_tileMode[NINESLICE_CENTRE] = NINESLICE_REPEAT;
  Sliced("spr_nine", 40, 32);
  ASSERT_FALSE(s->m_cache.m_dirty);
  // A mark in the cache survives a draw with the same keys and goes with a new width.
  s->m_cache.m_pPositions[0] = 1234;
  EXPECT_FLOAT_EQ(Sliced("spr_nine", 40, 32)[0].x, 1234);
  EXPECT_NE(Sliced("spr_nine", 41, 32)[0].x, 1234);

  // One object on two sprites of different sizes: each draw rebuilds for its own sprite.
  CSprite* small = Find("spr_small");
  small->Set_NineSliceData(s);
  for (int round = 0; round < 2; ++round) {
    std::vector<Cell> right = CellsIn(Sliced("spr_small", 40, 16, s), 32, 0, 40, 16);
    ASSERT_FALSE(right.empty());
    EXPECT_SPAN(right[0], u0, u1, 8, 16);  // the 16-pixel frame's right column
    right = CellsIn(Sliced("spr_nine", 40, 32), 32, 0, 40, 32);
    ASSERT_FALSE(right.empty());
    EXPECT_SPAN(right[0], u0, u1, 24, 32);
  }
  small->Set_NineSliceData(nullptr);
}

TEST_F(NineSlices, RegionsReadBackWhereTheyAreDrawn) {
  CSprite* s = Find("spr_nine");
  // draw_sprite_stretched, then the instance path (3 x 2 scale) further down.
  gfx::Call("draw_sprite_stretched", {gfx::R(Sprite_Find("spr_nine")), gfx::R(0), gfx::R(100), gfx::R(50),
                                      gfx::R(96), gfx::R(64)});
  s->Draw(0, 300, 50, 3, 2, 0, 0xFFFFFF, 1);
  Graphics::Flush();
  const int xs[3] = {4, 48, 92}, ys[3] = {4, 32, 60}, src[3] = {4, 16, 28};
  for (int ox : {100, 300})
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ScreenPixel(ox + xs[i], 50 + ys[j]), RegionColour(src[i], src[j])) << ox << " " << i << " " << j;
  EXPECT_EQ(ScreenPixel(300 + 100, 50 + 32), RGBA(0, 0, 0, 255)) << "nothing past the drawn width";
}
