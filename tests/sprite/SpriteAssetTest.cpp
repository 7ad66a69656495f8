// Sprites read from the SPRT chunk of data files written by tools/datafile: record layouts, packed
// masks and their sharing, the maximum radius, the scaled box, precise collision against masks,
// and, on the GL window, frame picking, view culling, pixels drawn from the page and the automatic
// box of frames read back from their page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/RuntimeMode.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Sprites.h"
#include "datafile/TexturePageEntries.h"
#include "datafile/Textures.h"
#include "draw/Bitmap32.h"
#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "render/Graphics.h"
#include "render/RenderFixture.h"
#include "render/VertexBatch.h"
#include "run/Options.h"
#include "sprite/Sprite.h"
#include "support/ImageChunks.h"
#include "support/ImageEncode.h"

using datafile::Bytes;

namespace {

// The data file of these tests: one 64 x 32 page holding four opaque 16 x 16 frames of different
// colours in its top row and, below the first, a 16 x 16 frame whose only opaque pixel is (3, 5).
constexpr uint32_t kFrameColour[4] = {RGBA(255, 0, 0, 255), RGBA(0, 255, 0, 255), RGBA(0, 0, 255, 255),
                                      RGBA(255, 255, 0, 255)};

Bytes PagePNG() {
  std::vector<uint32_t> page(64 * 32, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) page[static_cast<size_t>(y * 64 + x)] = kFrameColour[x / 16];
  page[(16 + 5) * 64 + 3] = RGBA(10, 20, 30, 255);
  return testimg::EncodePNGRGBA(64, 32, page.data());
}

// The dot frame's page rectangle with a target narrower than its source: the page does not hold
// the frame reduced, so it is read back at scale 1.
datafile::TPageEntry Narrowed() {
  datafile::TPageEntry e = datafile::WholeFrame(0, 0, 16, 16, 16);
  e.targetW = 8;
  return e;
}

// A sprite record of the given size with its box over the whole image.
datafile::SpriteEntry Record(const char* name, int w, int h) {
  datafile::SpriteEntry s;
  s.name = name;
  s.width = w;
  s.height = h;
  s.boxRight = w - 1;
  s.boxBottom = h - 1;
  return s;
}

// A packed mask from rows of '#' (solid) and '.'.
Bytes Mask(std::initializer_list<const char*> rows) {
  std::vector<uint8_t> solid;
  int width = 0;
  for (const char* row : rows) {
    width = 0;
    for (const char* c = row; *c != 0; ++c, ++width) solid.push_back(*c == '#' ? 1 : 0);
  }
  return datafile::PackMask(width, static_cast<int>(rows.size()), solid);
}

class SpriteAssets : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    savedVesk = g_isVesk;
    g_isVesk = true;
    datafile::Writer w;
    std::vector<datafile::Label> e = datafile::WriteTexturePageEntries(
        w, {datafile::WholeFrame(0, 0, 0, 16, 16), datafile::WholeFrame(0, 16, 0, 16, 16),
            datafile::WholeFrame(0, 32, 0, 16, 16), datafile::WholeFrame(0, 48, 0, 16, 16),
            datafile::WholeFrame(0, 0, 16, 16, 16), Narrowed()});

    datafile::SpriteEntry four = Record("spr_four", 16, 16);
    four.frames = {e[0], e[1], e[2], e[3]};
    datafile::SpriteEntry dot = Record("spr_dot", 16, 16);
    dot.frames = {e[4]};
    datafile::SpriteEntry narrow = Record("spr_narrow", 16, 16);
    narrow.frames = {e[5]};
    // Classic layout of the newer runtime: 0 at +56 and the frame count at +60; three frames
    // share one 10-pixel-wide mask whose only solid pixel is 9.
    datafile::SpriteEntry classic = Record("spr_classic", 10, 1);
    classic.extended = false;
    classic.frameCountAt60 = true;
    classic.frames = {e[0], e[1], e[2]};
    classic.masks = {Mask({".........#"})};
    datafile::SpriteEntry corner = Record("spr_corner", 4, 4);
    datafile::SpriteEntry centred = Record("spr_centred", 4, 4);
    centred.originX = centred.originY = 2;
    // Two 4 x 4 masks meeting in one column: the right column of the first, the left of the second.
    datafile::SpriteEntry left = Record("spr_left", 4, 4);
    left.frames = {e[0]};
    left.masks = {Mask({"###.", "####", "###.", "###."})};
    datafile::SpriteEntry right = Record("spr_right", 4, 4);
    right.frames = {e[0]};
    right.masks = {Mask({"....", "#...", "#...", "...."})};
    datafile::SpriteEntry needle = Record("spr_needle", 4, 1);
    needle.originX = 2;
    needle.frames = {e[0]};
    needle.masks = {Mask({"..#."})};
    datafile::WriteSprites(w, {four, dot, classic, corner, centred, left, right, needle, narrow});
    datafile::WriteTextures(w, {{0, 0, PagePNG()}});
    file = w.Finish();
    testimg::LoadImageChunks(file);
  }
  void TearDown() override {
    Graphics::Flush();
    CSprite::ms_ignoreCull = false;
    testimg::FreeImageChunks();
    g_isVesk = savedVesk;
    RenderTest::TearDown();
  }
  static CSprite* Find(const char* name) {
    CSprite* s = Sprite_Data(Sprite_Find(name));
    EXPECT_NE(s, nullptr) << name;
    return s;
  }
  // The frame whose quad was written last since `mark` (-1 when none), from its texture coordinates.
  static int FrameSince(int mark) {
    if (g_CurrentVertexCount < mark + 6) return -1;
    const SVertex* v = reinterpret_cast<const SVertex*>(SrcVerts) + g_CurrentVertexCount - 6;
    float u = v[0].u;
    for (int i = 1; i < 6; ++i) u = std::min(u, v[i].u);
    return static_cast<int>(std::lround(u * 64 / 16));
  }

  bool savedVesk = false;
  Bytes file;
};

}  // namespace

TEST_F(SpriteAssets, RecordsMasksAndRadius) {
  ASSERT_EQ(Sprite_Number(), 9);
  EXPECT_EQ(Sprite_Find("spr_four"), 0);
  EXPECT_EQ(Sprite_Find("spr_Four"), -1);
  EXPECT_STREQ(Sprite_Name(2), "spr_classic");
  EXPECT_STREQ(Sprite_Name(9), "<undefined>");
  EXPECT_EQ(Find("spr_four")->m_numb, 4);

  CSprite* classic = Find("spr_classic");
  EXPECT_EQ(classic->m_numb, 3) << "the count at +60";
  EXPECT_EQ(classic->m_numWADMasks, 1);
  EXPECT_FALSE(classic->m_sepMasks);
  classic->UnpackWADMask(0);
  ASSERT_TRUE(classic->m_maskCreated);
  ASSERT_EQ(classic->m_numMasks, 1);
  // Pixel 9 was bit 0x40 of the row's second byte.
  const uint8_t* m = classic->m_pMasks[0].m_pMaskData;
  EXPECT_EQ(std::count(m, m + 10, 1), 1);
  EXPECT_EQ(m[9], 1);
  // Every frame, -1 included, tests against the one mask.
  const tagQZRECT box{0, 0, 9, 0};
  for (int image : {0, 1, 2, -1}) {
    EXPECT_TRUE(classic->PreciseCollisionPoint(image, box, 0, 0, 1, 1, 0, 9, 0)) << image;
    EXPECT_FALSE(classic->PreciseCollisionPoint(image, box, 0, 0, 1, 1, 0, 8, 0)) << image;
  }

  // Largest origin-to-corner distance, rounded up: ceil(sqrt(32)) and ceil(sqrt(8)).
  EXPECT_EQ(Find("spr_corner")->m_maxRadius, 6);
  EXPECT_EQ(Find("spr_centred")->m_maxRadius, 3);
}

TEST_F(SpriteAssets, ScaledBoxAboutTheOrigin) {
  CSprite s;
  s.m_width = s.m_height = 32;
  s.m_bbox = tagQZRECT{0, 0, 31, 31};
  s.m_xOrigin = s.m_yOrigin = 16;
  struct Case {
    float xscale, yscale;
    bool compatibility;
    tagQZRECT expected;
  };
  const Case cases[] = {
      {1, 1, false, {-16, -16, 16, 16}},
      {-1, 1, false, {-16, -16, 16, 16}},
      {-1, 1, true, {-16, -16, 15, 15}},
      {2, -0.5f, false, {-32, -8, 32, 8}},
      // Mirrored, the value moved to the right is cut to an integer: 4.8 becomes 4.
      {-0.3f, 1, false, {-4.8f, -16, 4, 16}},
  };
  const bool saved = g_Collision_Compatibilty_Mode;
  for (const Case& c : cases) {
    g_Collision_Compatibilty_Mode = c.compatibility;
    const tagQZRECT r = s.GetScaledBoundingBox(c.xscale, c.yscale);
    EXPECT_FLOAT_EQ(r.left, c.expected.left) << c.xscale << " " << c.compatibility;
    EXPECT_FLOAT_EQ(r.top, c.expected.top) << c.xscale;
    EXPECT_FLOAT_EQ(r.right, c.expected.right) << c.xscale << " " << c.compatibility;
    EXPECT_FLOAT_EQ(r.bottom, c.expected.bottom) << c.xscale;
  }
  g_Collision_Compatibilty_Mode = saved;
}

TEST_F(SpriteAssets, PreciseSpritesMeetingInOneColumnCollideOnlyWhereBothMasksAreSet) {
  // spr_left at (0, 0) and spr_right at (3, 0): their boxes share world column 3, which is column
  // 3 of the left mask (solid in row 1 only) and column 0 of the right one (rows 1 and 2).
  CSprite* left = Find("spr_left");
  CSprite* right = Find("spr_right");
  const tagQZRECT box1{0, 0, 4, 4};
  struct Case {
    float y2;
    bool expected;
  };
  // Moving the right sprite down by 1 puts its solid rows at 2 and 3: no row is solid in both.
  const Case cases[] = {{0, true}, {1, false}, {-1, true}};
  for (const Case& c : cases) {
    const tagQZRECT box2{3, c.y2, 7, c.y2 + 4};
    EXPECT_EQ(left->PreciseCollision(0, box1, 0, 0, 1, 1, 0, right, 0, box2, 3, c.y2, 1, 1, 0), c.expected) << c.y2;
    EXPECT_EQ(right->PreciseCollision(0, box2, 3, c.y2, 1, 1, 0, left, 0, box1, 0, 0, 1, 1, 0), c.expected) << c.y2;
  }
  // Boxes apart by a column: no sample at all.
  EXPECT_FALSE(left->PreciseCollision(0, box1, 0, 0, 1, 1, 0, right, 0, {4, 0, 8, 4}, 4, 0, 1, 1, 0));
  // Without precise collision the boxes decide.
  left->m_preciseCollision = right->m_preciseCollision = false;
  EXPECT_TRUE(left->PreciseCollision(0, box1, 0, 0, 1, 1, 0, right, 0, {3, 1, 7, 5}, 3, 1, 1, 1, 0));
}

TEST_F(SpriteAssets, PointTestRotatesOnlyFromAngleOneTenThousandth) {
  // The needle's only solid pixel is its origin column. Far below the instance, a point maps onto
  // it unrotated; the slightest rotation swings it sideways, off the pixel.
  CSprite* needle = Find("spr_needle");
  const tagQZRECT box{-2, 0, 1, 0};
  auto hit = [&](float angle) { return needle->PreciseCollisionPoint(0, box, 0, 0, 1, 1e7f, angle, 0, 2000000); };
  EXPECT_TRUE(hit(0));
  EXPECT_TRUE(hit(0.00005f));
  EXPECT_FALSE(hit(0.0002f));
}

TEST_F(SpriteAssets, FramesWrapAndOffViewSpritesWriteNoVertices) {
  CSprite* four = Find("spr_four");
  g_roomExtents[0] = g_roomExtents[1] = 0;
  g_roomExtents[2] = kWidth;
  g_roomExtents[3] = kHeight;
  g_transRoomExtentsDirty = true;
  struct Case {
    float image;
    int frame;
  };
  const Case cases[] = {{0, 0}, {-1, 3}, {5.7f, 1}, {-4.5f, 3}, {8, 0}};
  for (const Case& c : cases) {
    Graphics::Flush();
    const int mark = g_CurrentVertexCount;
    four->Draw(c.image, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(FrameSince(mark), c.frame) << c.image;
  }

  // The view shows the room rectangle (0, 0)-(640, 480); the sprite's radius is 23.
  struct Place {
    float x, y;
    bool ignoreCull;
    bool drawn;
  };
  const Place places[] = {{-30, 100, false, false}, {-20, 100, false, true}, {-30, 100, true, true},
                          {100, 510, false, false}, {100, 500, false, true}};
  for (const Place& p : places) {
    Graphics::Flush();
    CSprite::ms_ignoreCull = p.ignoreCull;
    const int mark = g_CurrentVertexCount;
    four->Draw(0, p.x, p.y, 1, 1, 0, 0xFFFFFF, 1);
    four->DrawSimple(0, p.x, p.y);
    EXPECT_EQ(g_CurrentVertexCount - mark, p.drawn ? 12 : 0) << p.x << "," << p.y << " " << p.ignoreCull;
  }
  // Twice the scale, twice the radius.
  Graphics::Flush();
  CSprite::ms_ignoreCull = false;
  const int mark = g_CurrentVertexCount;
  four->Draw(0, -30, 100, 2, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(g_CurrentVertexCount - mark, 6);
}

TEST_F(SpriteAssets, DrawnFramesShowThePagesPixels) {
  CSprite* four = Find("spr_four");
  CSprite::ms_ignoreCull = true;
  for (int f = 0; f < 4; ++f) four->DrawSimple(f, static_cast<float>(20 * f), 0);
  Graphics::Flush();
  for (int f = 0; f < 4; ++f) EXPECT_EQ(ScreenPixel(20 * f + 8, 8), kFrameColour[f]) << f;
  EXPECT_EQ(ScreenPixel(18, 8), RGBA(0, 0, 0, 255)) << "between the frames";
}

TEST_F(SpriteAssets, AutomaticBoxFromFramesReadBackFromThePage) {
  CSprite* dot = Find("spr_dot");
  ASSERT_EQ(dot->m_numBitmaps, 0);
  dot->m_bboxMode = 1;
  dot->SetBoundingBoxMode(0);
  EXPECT_EQ(dot->m_numBitmaps, 1) << "read back from the page";
  EXPECT_EQ(dot->m_bbox.left, 3);
  EXPECT_EQ(dot->m_bbox.top, 5);
  EXPECT_EQ(dot->m_bbox.right, 3);
  EXPECT_EQ(dot->m_bbox.bottom, 5);
  dot->SetBoundingBoxMode(1);
  EXPECT_EQ(dot->m_bbox.right * 100 + dot->m_bbox.bottom, 1515);
  // A manual box is set only in manual mode.
  dot->SetBoundingBox(tagQZRECT{1, 1, 2, 2});
  EXPECT_EQ(dot->m_bbox.left, 0);
  dot->SetBoundingBoxMode(2);
  dot->SetBoundingBox(tagQZRECT{1, 1, 2, 2});
  EXPECT_EQ(dot->m_bbox.left, 1);

  // Target width over source width is 0 here; the read-back divides by at least 1.
  CSprite* narrow = Find("spr_narrow");
  narrow->ComputeBoundingBox();
  ASSERT_EQ(narrow->m_numBitmaps, 1);
  EXPECT_EQ(narrow->m_ppBitmaps[0]->GetWidth(), 16);
  EXPECT_EQ(narrow->m_bbox.left * 10 + narrow->m_bbox.top, 35);
}

TEST_F(SpriteAssets, NamesWithTheSameHashAreToldApart) {
  // "spr_55893" and "spr_176739" have the same MurmurHash3 (0xd7a25603).
  testimg::FreeImageChunks();
  datafile::Writer w;
  datafile::WriteSprites(w, {Record("spr_55893", 1, 1)});
  file = w.Finish();
  testimg::LoadImageChunks(file);
  EXPECT_EQ(Sprite_Find("spr_55893"), 0);
  EXPECT_EQ(Sprite_Find("spr_176739"), -1);

  testimg::FreeImageChunks();
  datafile::Writer both;
  datafile::WriteSprites(both, {Record("spr_176739", 1, 1), Record("spr_55893", 1, 1)});
  file = both.Finish();
  testimg::LoadImageChunks(file);
  EXPECT_EQ(Sprite_Find("spr_55893"), 1);
  EXPECT_EQ(Sprite_Find("spr_176739"), 0);
}
