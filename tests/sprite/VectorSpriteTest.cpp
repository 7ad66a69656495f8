// Vector sprites on the GL window: the vector data as tools/datafile writes it (header forms, mesh
// records by version, damaged blocks, masks, gradients and their textures, SPRT records and ".qzs"
// files), and drawing (vertices per triangle and fringe, frame choice, stencil masks, bitmap fill
// addressing, fringe width), read back from the screen; the shape point test.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "data/LoadSave.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Sprites.h"
#include "datafile/TexturePageEntries.h"
#include "datafile/Textures.h"
#include "datafile/VectorSprites.h"
#include "draw/DrawVertex.h"
#include "draw/Function_Display.h"
#include "draw/TextureTable.h"
#include "render/Graphics.h"
#include "render/RenderFixture.h"
#include "render/RenderStateManager.h"
#include "render/VertexBatch.h"
#include "sprite/Sprite.h"
#include "sprite/VectorSprite.h"
#include "support/ConsoleCapture.h"
#include "support/ImageChunks.h"
#include "support/ImageEncode.h"
#include "support/Process.h"

using datafile::Bytes;
using datafile::VectorData;
using datafile::VectorFill;
using datafile::VectorItem;
using datafile::VectorMesh;
using datafile::VectorObject;

namespace {

constexpr float kTwips = 20;
constexpr uint32_t kRed = RGBA(255, 0, 0, 255), kGreen = RGBA(0, 255, 0, 255), kBlue = RGBA(0, 0, 255, 255),
                   kBlack = RGBA(0, 0, 0, 255);

uint32_t Word(const Bytes& b, size_t at) { return datafile::ReadU32(b, at); }

// A drawn pixel matches a colour to within the 255/256 the draw colour multiplies by (and the
// blend over black that follows).
bool Near(uint32_t pixel, uint32_t colour) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((colour >> shift) & 0xFF);
    if (a - b > 3 || b - a > 3) return false;
  }
  return true;
}

// A rectangle in pixels as two triangles, each corner with an outward fringe offset of one twip
// on both axes, and its four edges as fringe edges.
VectorMesh Rect(float x0, float y0, float x1, float y1, int fill = 0) {
  VectorMesh m;
  m.fillStyle = fill;
  m.vertices = {x0 * kTwips, y0 * kTwips, x1 * kTwips, y0 * kTwips, x1 * kTwips, y1 * kTwips, x0 * kTwips, y1 * kTwips};
  m.triangles = {0, 1, 2, 0, 2, 3};
  m.fringeEdges = {0, 1, 1, 2, 2, 3, 3, 0};
  m.fringeVectors = {-1, -1, 1, -1, 1, 1, -1, 1};
  return m;
}

VectorFill Solid(uint32_t colour) {
  VectorFill f;
  f.colour = colour;
  return f;
}

VectorItem Shape(int id, std::vector<VectorFill> fills, std::vector<VectorMesh> meshes) {
  VectorItem item;
  item.id = id;
  item.subShapes.resize(1);
  item.subShapes[0].fills = std::move(fills);
  item.subShapes[0].meshes = std::move(meshes);
  return item;
}

VectorObject Place(int item, int depth, int clipDepth = 0) {
  VectorObject o;
  o.item = item;
  o.depth = depth;
  o.clipDepth = clipDepth;
  return o;
}

// Vector data of one frame per object list, 64 x 64 pixels.
VectorData Frames(std::vector<VectorItem> items, std::vector<std::vector<VectorObject>> frames) {
  VectorData d;
  d.items = std::move(items);
  d.bounds = {0, 64 * kTwips, 0, 64 * kTwips};
  for (auto& objects : frames) d.frames.push_back({std::move(objects), d.bounds});
  return d;
}

bool Build(CSprite& s, const Bytes& b, int xOrigin = 0, int yOrigin = 0) {
  return BuildSWFData(&s, b.data(), b.size(), xOrigin, yOrigin);
}

class VectorSprites : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Graphics::Clear(kBlack, 1.0f, 0, static_cast<eClearFlags>(eClear_Colour | eClear_DepthStencil));
    savedAA = g_SWF_AA;
    savedLevel = g_AA_extrascale;
    CSprite::ms_ignoreCull = true;
  }
  void TearDown() override {
    Graphics::Flush();
    g_SWF_AA = savedAA;
    g_AA_extrascale = savedLevel;
    CSprite::ms_ignoreCull = false;
    RenderTest::TearDown();
  }
  static uint32_t Pixel(int x, int y) {
    Graphics::Flush();
    return ScreenPixel(x, y);
  }

  bool savedAA = false;
  float savedLevel = 1;
};

TEST_F(VectorSprites, HeaderFormsAndMeshRecordsByVersion) {
  struct Case {
    int version;
    Bytes tables;
    uint32_t w0;
    size_t countAt;
  };
  const Case cases[] = {{4, {}, 0, 4}, {6, {1, 2, 3, 4, 5}, 0x80000005u, 16}, {5, {}, 0x80000000u, 8}};
  for (const Case& c : cases) {
    VectorData d = Frames({Shape(7, {Solid(kRed)}, {Rect(0, 0, 4, 4)})}, {{Place(0, 1)}});
    d.version = c.version;
    d.jpegTables = c.tables;
    const Bytes b = datafile::WriteVectorData(d);
    EXPECT_EQ(Word(b, 0), c.w0) << c.version;
    if (c.version == 6) {
      EXPECT_EQ(Word(b, 4), 6u);
    }
    EXPECT_EQ(Word(b, c.countAt), 1u) << c.version;

    CSprite s;
    ASSERT_TRUE(Build(s, b)) << c.version;
    ASSERT_NE(SWF_Data(&s), nullptr);
    ASSERT_EQ(SWF_Data(&s)->m_dictionary.size(), 1u);
    const auto* shape = static_cast<const SWF_Shape*>(SWF_Data(&s)->m_dictionary[0].get());
    EXPECT_EQ(shape->m_id, 7);
    const SWF_ShapeMesh& m = shape->m_subShapes[0].m_meshes[0];
    EXPECT_EQ(m.m_vertices.size(), 4u);
    EXPECT_EQ(m.m_triangles.size(), 6u);
    // Version 4 records have no fringe counts; from 5 on the fill fringes are read.
    EXPECT_EQ(m.m_fringeEdges.size(), c.version >= 5 ? 8u : 0u) << c.version;
    EXPECT_EQ(m.m_fringeVectors.size(), c.version >= 5 ? 4u : 0u) << c.version;
    EXPECT_EQ(s.m_numb, 1);
    EXPECT_EQ(s.m_width, 64);
  }
}

TEST_F(VectorSprites, DamagedBlocksLoadNothing) {
  VectorData d = Frames({Shape(1, {Solid(kRed)}, {Rect(0, 0, 4, 4)})}, {{Place(0, 1)}});
  d.maskWidth = 4;
  d.maskHeight = 1;
  d.masks = {{0x83}};
  const Bytes whole = datafile::WriteVectorData(d);
  CSprite ok;
  ok.m_preciseCollision = true;
  ASSERT_TRUE(Build(ok, whole));
  // Every block cut short fails whole, with one line, and leaves no vector data to draw.
  for (size_t n = 4; n < whole.size(); n += 4) {
    ConsoleCapture console;
    CSprite s;
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(Build(s, cut)) << n;
    EXPECT_EQ(SWF_Data(&s), nullptr) << n;
    EXPECT_EQ(console.Count("run past the end"), 1) << n;
  }
  struct Bad {
    const char* what;
    void (*spoil)(VectorData&);
  };
  const Bad bad[] = {
      {"triangle index past the vertices", [](VectorData& v) { v.items[0].subShapes[0].meshes[0].triangles[2] = 4; }},
      {"fringe edge past the vertices", [](VectorData& v) { v.items[0].subShapes[0].meshes[0].fringeEdges[0] = 9; }},
      {"mask larger than its runs cover", [](VectorData& v) { v.maskWidth = 1000; }},
  };
  for (const Bad& b : bad) {
    VectorData spoilt = d;
    b.spoil(spoilt);
    CSprite s;
    EXPECT_FALSE(Build(s, datafile::WriteVectorData(spoilt))) << b.what;
  }
  // A huge count is refused before anything is sized by it.
  Bytes huge = whole;
  huge[8] = huge[9] = huge[10] = 0xFF;  // the item count (version word present)
  CSprite s;
  EXPECT_FALSE(Build(s, huge));
  EXPECT_FALSE(BuildSWFData(&s, nullptr, 0, 0, 0));
}

TEST_F(VectorSprites, MasksAndTheSettingsOfAFileBlock) {
  VectorData d = Frames({}, {{}});
  d.bounds = {-2 * kTwips, 7 * kTwips, 1 * kTwips, 3 * kTwips};
  d.maskWidth = 7;
  d.maskHeight = 1;
  // 0x85: six pixels of 1; 0x00: one pixel of 0.
  d.masks = {{0x85, 0x00}, {0xFF}};
  CSprite s;
  s.m_bboxMode = 2;
  ASSERT_TRUE(Build(s, datafile::WriteVectorData(d), 3, 1));
  EXPECT_TRUE(s.m_preciseCollision);
  EXPECT_EQ(s.m_bboxMode, 0);
  EXPECT_EQ(s.m_width, 7);
  EXPECT_EQ(s.m_height, 1);
  EXPECT_EQ(s.m_xOrigin, 3);
  ASSERT_TRUE(s.m_maskCreated);
  ASSERT_EQ(s.m_numMasks, 2);
  const std::vector<uint8_t> first(s.m_pMasks[0].m_pMaskData, s.m_pMasks[0].m_pMaskData + 7);
  EXPECT_EQ(first, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0}));
  // A run of 128 stops at the mask's 7 bytes.
  EXPECT_EQ(std::vector<uint8_t>(s.m_pMasks[1].m_pMaskData, s.m_pMasks[1].m_pMaskData + 7),
            std::vector<uint8_t>(7, 1));
  EXPECT_FLOAT_EQ(s.m_bbox.left, -2);
  EXPECT_FLOAT_EQ(s.m_bbox.top, 1);
  EXPECT_FLOAT_EQ(s.m_bbox.right, 7);
  EXPECT_FLOAT_EQ(s.m_bbox.bottom, 3);
  EXPECT_EQ(s.m_maxRadius, 5);  // (3, 1) to (-2, 3)

  // Without masks a file block turns precise collision off and takes its size from the bounds.
  CSprite plain;
  ASSERT_TRUE(Build(plain, datafile::WriteVectorData(Frames({}, {{}, {}}))));
  EXPECT_FALSE(plain.m_preciseCollision);
  EXPECT_EQ(plain.m_width, 64);
  EXPECT_EQ(plain.m_numb, 2);
}

TEST_F(VectorSprites, GradientSamplesAndTextures) {
  SWF_GradientFillStyleData g;
  g.m_records = {{0, kRed}, {255, kBlue}};
  // f = 128 * 256 / 255 = 128: every byte is (b1 * 128 >> 8) + (b0 * 128 >> 8).
  EXPECT_EQ(SampleGradient(&g, 128), RGBA(127, 0, 127, 254));
  EXPECT_EQ(SampleGradient(&g, -5), kRed);
  EXPECT_EQ(SampleGradient(&g, 999), kBlue);
  g.m_records = {{100, kGreen}};
  EXPECT_EQ(SampleGradient(&g, 50), kGreen);
  EXPECT_EQ(SampleGradient(&g, 200), kGreen);
  g.m_records.clear();
  EXPECT_EQ(SampleGradient(&g, 10), 0u);

  struct Case {
    int kind;
    int w, h;
  };
  for (const Case c : {Case{0, 256, 1}, Case{1, 64, 64}, Case{2, 0, 0}}) {
    SWF_GradientFillStyleData s;
    s.m_gradientKind = c.kind;
    s.m_records = {{0, kRed}, {255, kBlue}};
    SetupGradientTexture(&s);
    if (c.w == 0) {
      EXPECT_EQ(s.m_textureIndex, -1) << "kind 2 gets no texture";
      continue;
    }
    ASSERT_GE(s.m_textureIndex, 0);
    uint32_t* texels = Graphics::Texture_GrabRect(s.m_pTexture, 0, 0, c.w, c.h);
    ASSERT_NE(texels, nullptr);
    if (c.kind == 0) {
      EXPECT_EQ(texels[128], SampleGradient(&s, 128));
    } else {
      EXPECT_EQ(texels[0], kBlue) << "the radial corner samples 255";
      EXPECT_EQ(texels[31 * 64 + 31], kRed) << "the centre samples 0";
    }
    MemoryManager::Free(texels);
  }
}

TEST_F(VectorSprites, VerticesPerTriangleAndFringe) {
  VectorData d = Frames({Shape(1, {Solid(RGBA(100, 50, 25, 200))}, {Rect(0, 0, 10, 10)})}, {{Place(0, 1)}});
  d.frames[0].objects[0].add = {30, 0, 0, 40};
  CSprite s;
  ASSERT_TRUE(Build(s, datafile::WriteVectorData(d)));
  Graphics::Flush();
  g_SWF_AA = false;
  DrawSWF(&s, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(g_CurrentVertexCount, 6) << "two triangles, no quads";
  Graphics::Flush();
  g_SWF_AA = true;
  DrawSWF(&s, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  ASSERT_EQ(g_CurrentVertexCount, 4 * 6 + 6) << "a quad per fringe edge, then the triangles";
  const auto* v = reinterpret_cast<const SVertexPC*>(SrcVerts);
  // Main colour: each byte times 255/256, plus the add; the fringe's outer point has alpha 0 but
  // keeps the red add.
  EXPECT_EQ(v[0].colour, RGBA(99 + 30, 49, 24, 199 + 40));
  EXPECT_EQ(v[2].colour, RGBA(99 + 30, 49, 24, 0));
  EXPECT_FLOAT_EQ(v[24].x, 100);
  EXPECT_FLOAT_EQ(v[25].x, 110);
}

TEST_F(VectorSprites, FramesAndNestedMasks) {
  // Items: 0 a red field, 1 and 2 overlapping mask squares, 3 a green field, 4 a small mask.
  std::vector<VectorItem> items = {Shape(1, {Solid(kRed)}, {Rect(0, 0, 60, 60)}),
                                   Shape(2, {Solid(kBlue)}, {Rect(0, 0, 30, 30)}),
                                   Shape(3, {Solid(kBlue)}, {Rect(20, 20, 50, 50)}),
                                   Shape(4, {Solid(kGreen)}, {Rect(0, 0, 60, 60)}),
                                   Shape(5, {Solid(kBlue)}, {Rect(0, 0, 10, 10)})};
  CSprite s;
  ASSERT_TRUE(Build(s, datafile::WriteVectorData(Frames(
                           items, {// frame 0: two nested masks over the red field
                                   {Place(1, 1, 10), Place(2, 2, 10), Place(0, 3)},
                                   // frame 1: a mask of depth 5 clips depth 3, not depth 6
                                   {Place(4, 1, 5), Place(0, 3), Place(3, 6)},
                                   // frame 2: green only
                                   {Place(3, 1)}}))));
  s.m_spriteType = 1;
  const uint32_t before[2] = {g_States.GetRenderState(eRS_StencilEnable),
                             g_States.GetRenderState(eRS_ColourWriteEnable)};
  DrawSWF(&s, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_PRED2(Near, Pixel(25, 25), kRed) << "inside both masks";
  EXPECT_PRED2(Near, Pixel(10, 10), kBlack) << "inside the first mask only";
  EXPECT_PRED2(Near, Pixel(45, 45), kBlack) << "inside the second mask only";
  EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), before[0]);
  EXPECT_EQ(g_States.GetRenderState(eRS_ColourWriteEnable), before[1]);

  Graphics::Clear(kBlack, 1.0f, 0, static_cast<eClearFlags>(eClear_Colour | eClear_DepthStencil));
  DrawSWF(&s, 1, 0, 0, 100, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_PRED2(Near, Pixel(105, 5), kGreen) << "depth 6 is drawn over the masked red";
  EXPECT_PRED2(Near, Pixel(130, 30), kGreen) << "depth 6 is not clipped";

  // Frame -1 through the sprite drawing entry is the last frame.
  s.m_numb = 3;
  s.Draw(-1, 300, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_PRED2(Near, Pixel(330, 30), kGreen);
}

TEST_F(VectorSprites, AMaskEndsAtTheFirstDeeperObject) {
  CSprite s;
  ASSERT_TRUE(Build(s, datafile::WriteVectorData(Frames(
                           {Shape(1, {Solid(kRed)}, {Rect(0, 0, 60, 60)}),
                            Shape(2, {Solid(kBlue)}, {Rect(0, 0, 10, 10)}),
                            Shape(3, {Solid(kGreen)}, {Rect(30, 30, 60, 60)})},
                           {{Place(1, 1, 5), Place(0, 5), Place(2, 6, 0), Place(0, 7)}}))));
  // The red field at depth 5 is clipped to the mask; the object of depth 6 draws nothing (it is not
  // placed) but still ends the mask, so the red field at depth 7 covers everything.
  SWF_Data(&s)->m_timeline.m_frames[0].m_objects[2].m_placed = 0;
  DrawSWF(&s, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_PRED2(Near, Pixel(40, 40), kRed);
  Graphics::Clear(kBlack, 1.0f, 0, static_cast<eClearFlags>(eClear_Colour | eClear_DepthStencil));
  SWF_Data(&s)->m_timeline.m_frames[0].m_objects.pop_back();
  DrawSWF(&s, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_PRED2(Near, Pixel(5, 5), kRed);
  EXPECT_PRED2(Near, Pixel(40, 40), kBlack);
}

TEST_F(VectorSprites, BitmapFillsClampOrRepeat) {
  // A 2 x 1 bitmap (red, blue) spread over 16 pixels at 8 pixels a texel: u runs 0 to 2.
  VectorItem bitmap;
  bitmap.kind = 2;
  bitmap.id = 40;
  bitmap.bitmapType = 6;
  bitmap.width = 2;
  bitmap.height = 1;
  bitmap.data = {255, 0, 0, 255, 0, 0, 255, 255};
  for (int mode : {1, 2}) {
    VectorFill fill;
    fill.kind = 3;
    fill.mode = mode;
    fill.bitmapId = 40;
    fill.matrix = {1.0f / (8 * kTwips), 0, 0, 0, 1.0f / (8 * kTwips), 0};
    CSprite s;
    ASSERT_TRUE(Build(s, datafile::WriteVectorData(Frames({bitmap, Shape(1, {fill}, {Rect(0, 0, 32, 4)})},
                                                          {{Place(1, 1)}}))));
    const auto* b = static_cast<const SWF_Bitmap*>(SWF_Data(&s)->m_dictionary[0].get());
    ASSERT_GE(b->m_textureIndex, 0);
    DrawSWF(&s, 0, 0, 0, 0, 10.0f * mode, 1, 1, 0, 0xFFFFFF, 1);
    const uint32_t inside = Pixel(2, 10 * mode + 2), past = Pixel(20, 10 * mode + 2);
    // Texels are filtered: the nearer texel's colour dominates.
    auto red = [](uint32_t c) { return static_cast<int>(c & 0xFF); };
    auto blue = [](uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
    EXPECT_GT(red(inside), blue(inside) + 100) << mode;
    if (mode == 1)
      EXPECT_GT(blue(past), red(past) + 100) << "clamped to the last texel";
    else
      EXPECT_GT(red(past), blue(past) + 100) << "repeated from the first texel";
  }
}

TEST_F(VectorSprites, FringesWidenByOnePixelAtLevelOne) {
  CSprite s;
  ASSERT_TRUE(Build(s, datafile::WriteVectorData(Frames({Shape(1, {Solid(kGreen)}, {Rect(0, 0, 10, 10)})},
                                                        {{Place(0, 1)}}))));
  g_SWF_AA = false;
  DrawSWF(&s, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_PRED2(Near, Pixel(110, 105), kBlack);
  g_SWF_AA = true;
  g_AA_extrascale = 1;
  DrawSWF(&s, 0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  const uint32_t edge = Pixel(110, 105);
  EXPECT_GT((edge >> 8) & 0xFF, 60u) << "half the fringe's pixel is green";
  EXPECT_LT((edge >> 8) & 0xFF, 200u);
  EXPECT_PRED2(Near, Pixel(111, 105), kBlack) << "one pixel wide";
}

TEST_F(VectorSprites, TilesRepeatAcrossTheArea) {
  // A 64 x 64 sprite whose only shape is a red square at its top left, tiled across from x = 5.
  CSprite s;
  ASSERT_TRUE(Build(s, datafile::WriteVectorData(Frames({Shape(1, {Solid(kRed)}, {Rect(0, 0, 10, 10)})},
                                                        {{Place(0, 1)}}))));
  s.m_spriteType = 1;
  s.m_numb = 1;
  s.DrawTiled(0, 5, 5, 1, 1, true, false, 0, 0, 200, 100, 0xFFFFFF, 1);
  for (int x : {8, 72, 136}) EXPECT_PRED2(Near, Pixel(x, 8), kRed) << x;
  EXPECT_PRED2(Near, Pixel(40, 8), kBlack);
  EXPECT_PRED2(Near, Pixel(8, 72), kBlack) << "not tiled vertically";
  DrawSWFTiled(&s, 0, 5, 5, 0, 1, true, true, 0, 0, 200, 100, 0xFFFFFF, 1);
  EXPECT_PRED2(Near, Pixel(8, 72), kBlack) << "a scale of 0 draws nothing";
}

TEST_F(VectorSprites, SingleShapesKeepTheirMasksAcrossCalls) {
  // Shapes by id: 5 a small mask square, 6 a red field; index order differs from the ids.
  CSprite s;
  ASSERT_TRUE(Build(s, datafile::WriteVectorData(Frames({Shape(6, {Solid(kRed)}, {Rect(0, 0, 40, 40)}),
                                                         Shape(5, {Solid(kBlue)}, {Rect(0, 0, 10, 10)})},
                                                        {{}}))));
  const uint32_t stencil = g_States.GetRenderState(eRS_StencilEnable);
  DrawShape(&s, -1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
  DrawShape(&s, 5, 1, 4, 100, 100, 1, 1, 0, 0xFFFFFF, 0, 1);
  DrawShape(&s, 6, 2, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 0, 1);
  EXPECT_PRED2(Near, Pixel(105, 105), kRed) << "inside the mask";
  EXPECT_PRED2(Near, Pixel(120, 120), kBlack) << "clipped by the mask of the call before";
  // Depth 5 is past the mask's clip depth: the mask ends and the added green shows unclipped.
  DrawShape(&s, 6, 5, 0, 200, 100, 1, 1, 0, 0x000000, 0x00FF00, 1);
  EXPECT_PRED2(Near, Pixel(230, 130), kGreen);
  DrawShape(&s, 7, 6, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);  // no shape has id 7: nothing
  DrawShape(&s, -2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
  EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), stencil);
}

TEST_F(VectorSprites, ShapePointTestPlacesTheFillTriangles) {
  // Shape 7: a 4 x 4 pixel square; shape 8: only an outline; item 9: a bitmap; shape 7 again later
  // in the dictionary (the first item with an id answers).
  VectorItem bitmap;
  bitmap.kind = 2;
  bitmap.id = 9;
  bitmap.bitmapType = 6;
  bitmap.width = bitmap.height = 1;
  bitmap.data = {255, 0, 0, 255};
  VectorMesh outline = Rect(0, 0, 4, 4, -1);
  outline.lineStyle = 0;
  outline.lineVertices = outline.vertices;
  outline.lineTriangles = outline.triangles;
  VectorItem lines = Shape(8, {Solid(kRed)}, {outline});
  lines.subShapes[0].lineColours = {kRed};
  CSprite s;
  ASSERT_TRUE(Build(s, datafile::WriteVectorData(Frames({Shape(7, {Solid(kRed)}, {Rect(0, 0, 4, 4)}), lines, bitmap,
                                                          Shape(7, {Solid(kRed)}, {Rect(0, 0, 40, 40)})},
                                                         {{Place(0, 1)}}))));
  struct Case {
    const char* what;
    int id;
    float angle, xscale, yscale, px, py;
    bool hit;
  };
  // Placed at (10, 20), no origin; a rotation of 90 degrees turns +x to -y on the screen.
  const Case cases[] = {
      {"inside", 7, 0, 1, 1, 12, 22, true},
      {"right of the square", 7, 0, 1, 1, 15, 22, false},
      {"corner through the first vertex", 7, 0, 1, 1, 10, 20, true},
      {"scaled twice across", 7, 0, 2, 1, 17, 22, true},
      {"scaled twice, below", 7, 0, 2, 1, 17, 25, false},
      {"mirrored", 7, 0, -1, 1, 8, 22, true},
      {"rotated up", 7, 90, 1, 1, 12, 18, true},
      {"rotated away from below", 7, 90, 1, 1, 12, 22, false},
      {"outline only", 8, 0, 1, 1, 12, 22, false},
      {"a bitmap item", 9, 0, 1, 1, 10.5f, 20.5f, false},
      {"no such id", 99, 0, 1, 1, 12, 22, false},
      {"the later item with the same id", 7, 0, 1, 1, 30, 30, false},
      {"zero scale", 7, 0, 0, 0, 10, 20, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.Collision(c.id, 10, 20, c.angle, c.xscale, c.yscale, c.px, c.py), c.hit) << c.what;
  CSprite bitmapSprite;
  EXPECT_FALSE(bitmapSprite.Collision(7, 10, 20, 0, 1, 1, 12, 22));
}

class VectorSpriteFiles : public VectorSprites {
 protected:
  void SetUp() override {
    VectorSprites::SetUp();
    g_save = save.Path() + "/";
    auto area = [] { return g_save.c_str(); };
    LoadSave_SetAreaSource({area, area, area, nullptr});
  }
  void TearDown() override {
    LoadSave_SetAreaSource({});
    VectorSprites::TearDown();
  }
  static inline std::string g_save;
  TempDir save;
};

TEST_F(VectorSpriteFiles, QZSFilesAndSpriteRecords) {
  VectorData d = Frames({Shape(1, {Solid(kRed)}, {Rect(0, 0, 8, 8)})}, {{Place(0, 1)}});
  const Bytes qzs = datafile::WriteVectorData(d);
  std::ofstream(g_save + "shape.QZS", std::ios::binary)
      .write(reinterpret_cast<const char*>(qzs.data()), static_cast<std::streamsize>(qzs.size()));
  const int index = Sprite_Add("shape.QZS", 1, false, false, false, false, 4, 4);
  ASSERT_GE(index, 0);
  CSprite* s = Sprite_Data(index);
  EXPECT_EQ(s->m_spriteType, 1);
  EXPECT_EQ(s->m_xOrigin, 4);
  EXPECT_EQ(s->m_numb, 1);
  s->Draw(0, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_PRED2(Near, Pixel(47, 47), kRed) << "drawn about its origin";
  EXPECT_PRED2(Near, Pixel(55, 55), kBlack);
  EXPECT_EQ(Sprite_Add("missing.qzs", 1, false, false, false, false, 0, 0), -1);
  Sprite_Delete(index);

  // A SPRT record of version 8: page entries before the data; a record that is not precise keeps
  // its own box, a precise one takes the timeline's bounds.
  const bool savedVesk = g_isVesk;
  g_isVesk = true;
  datafile::Writer w;
  std::vector<datafile::Label> e = datafile::WriteTexturePageEntries(w, {datafile::WholeFrame(0, 2, 0, 1, 1)});
  d.version = 8;
  datafile::SpriteEntry plain;
  plain.name = "spr_vector";
  plain.kind = 1;
  plain.width = plain.height = 64;
  plain.boxRight = 3;
  plain.collisionKind = 0;
  plain.originX = 5;
  plain.vector = {8, {e[0]}, datafile::WriteVectorData(d)};
  datafile::SpriteEntry precise = plain;
  precise.name = "spr_precise";
  precise.collisionKind = 1;
  datafile::WriteSprites(w, {plain, precise});
  std::vector<uint32_t> page(4, kBlue);
  datafile::WriteTextures(w, {{0, 0, testimg::EncodePNGRGBA(4, 1, page.data())}});
  Bytes file = w.Finish();
  testimg::LoadImageChunks(file);
  CSprite* a = Sprite_Data(Sprite_Find("spr_vector"));
  CSprite* b = Sprite_Data(Sprite_Find("spr_precise"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(SWF_Data(a), nullptr);
  EXPECT_EQ(SWF_Data(a)->m_pageEntryCount, 1);
  EXPECT_FLOAT_EQ(a->m_bbox.right, 3);
  EXPECT_EQ(a->m_xOrigin, 5);
  EXPECT_FLOAT_EQ(b->m_bbox.right, 64);
  EXPECT_EQ(b->m_xOrigin, 5) << "the record's origin, given to the block";
  a->Draw(0, 200, 200, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_PRED2(Near, Pixel(196, 202), kRed);
  testimg::FreeImageChunks();
  g_isVesk = savedVesk;
}

}  // namespace
