// Sprites and backgrounds made at run time on the GL window: PNG files of the save area cut into
// strips (frame sizes, background removal against the file's alpha, pixels drawn back), replacing
// and deleting, duplicates of data-file sprites and backgrounds read back from their pages,
// merging and assigning, and the texture-size limit of run-time backgrounds.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "data/LoadSave.h"
#include "datafile/Backgrounds.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Sprites.h"
#include "datafile/TexturePageEntries.h"
#include "datafile/Textures.h"
#include "draw/Background.h"
#include "draw/Bitmap32.h"
#include "draw/TextureTable.h"
#include "render/Bitmap.h"
#include "render/Graphics.h"
#include "render/RenderFixture.h"
#include "render/Texture.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteRunTime.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/ImageChunks.h"
#include "support/ImageEncode.h"
#include "support/Process.h"

namespace {

// The save folder with a trailing slash. Both the area-source lambdas, which have no captures, and
// WriteFile read it.
std::string g_save;

// A read-back pixel (bytes R, G, B, A) as a bitmap word 0xAARRGGBB.
uint32_t Word(uint32_t rgba) { return CBitmap32::WordOfRGBA(rgba); }

// Points the save area at a temporary folder and loads a data file. The data file holds one 16 x 8
// texture page: its left half is the sprite spr_page and its right half is the background bg_page.
class RunTimeImages : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Saved, set for the test, and restored in TearDown.
    savedVesk = g_isVesk;
    g_isVesk = true;
    g_save = save.Path() + "/";
    auto area = [] { return g_save.c_str(); };
    // The first three area sources all return the save folder, so the bare file names passed to
    // Sprite_Add and Background_Add resolve to files WriteFile wrote there.
    LoadSave_SetAreaSource({area, area, area, nullptr});
    // A data file whose one sprite and one background are the left and right halves of a page.
    datafile::Writer w;
    // Two 8 x 8 frames on page 0, at x 0 and x 8. e[0] goes to the sprite and e[1] to the
    // background.
    std::vector<datafile::Label> e = datafile::WriteTexturePageEntries(
        w, {datafile::WholeFrame(0, 0, 0, 8, 8), datafile::WholeFrame(0, 8, 0, 8, 8)});
    datafile::SpriteEntry s;
    s.name = "spr_page";
    s.width = s.height = 8;
    // The bounding box is checked later through Sprite_Assign, as a right edge of 7.
    s.boxRight = s.boxBottom = 7;
    s.frames = {e[0]};
    datafile::WriteSprites(w, {s});
    datafile::BackgroundEntry bg;
    bg.name = "bg_page";
    bg.pageEntry = e[1];
    datafile::WriteBackgrounds(w, {bg});
    std::vector<uint32_t> page(16 * 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) page[static_cast<size_t>(y * 16 + x)] = RGBA(x * 10, y * 20, x < 8 ? 50 : 200, 255);
    // A copy kept to compare pixels read back from the page against.
    pagePixels = page;
    datafile::WriteTextures(w, {{0, 0, testimg::EncodePNGRGBA(16, 8, page.data())}});
    file = w.Finish();
    // Loading the chunks is what makes spr_page and bg_page findable by name.
    testimg::LoadImageChunks(file);
    CSprite::ms_ignoreCull = true;
  }
  void TearDown() override {
    // Pending draws are flushed before the data-file images they use are freed.
    Graphics::Flush();
    CSprite::ms_ignoreCull = false;
    testimg::FreeImageChunks();
    LoadSave_SetAreaSource({});
    g_isVesk = savedVesk;
    RenderTest::TearDown();
  }
  static void WritePNG(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels) {
    WriteFile(name, testimg::EncodePNGRGBA(w, h, pixels.data()));
  }
  static void WriteFile(const std::string& name, const testimg::Bytes& bytes) {
    std::ofstream(g_save + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
  }

  bool savedVesk = false;
  TempDir save;
  datafile::Bytes file;
  std::vector<uint32_t> pagePixels;
};

}  // namespace

TEST_F(RunTimeImages, StripsOfFramesFromAPNG) {
  // Four 32-wide frames of different reds.
  std::vector<uint32_t> strip(128 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 128; ++x) strip[static_cast<size_t>(y * 128 + x)] = RGBA(40 + 60 * (x / 32), 10, 20, 255);
  WritePNG("strip.png", 128, 32, strip);
  // 128 pixels cut into 4 frames gives frames 32 wide.
  const int index = Sprite_Add("strip.png", 4, false, false, false, false, 0, 0);
  ASSERT_GE(index, 0);
  CSprite* s = Sprite_Data(index);
  EXPECT_EQ(s->m_numb, 4);
  EXPECT_EQ(s->m_width, 32);
  EXPECT_EQ(s->m_height, 32);
  EXPECT_EQ(Sprite_Find(Sprite_Name(index)), index);
  s->Draw(2, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  Graphics::Flush();
  // (110, 110) lies 10 pixels into frame 2 drawn at (100, 100), so its red is 160.
  EXPECT_EQ(ScreenPixel(110, 110), RGBA(160, 10, 20, 255)) << "frame 2 drawn from its own texture";

  struct Case {
    int width, frames, frameWidth;
  };
  // 30 pixels in 4 frames gives 7 each (integer division). 0 frames keeps the whole width of 30. A
  // 3-pixel image cannot hold 4 frames, so the load fails.
  for (const Case& c : {Case{30, 4, 7}, Case{30, 0, 30}, Case{3, 4, -1}}) {
    WritePNG("w.png", c.width, 2, std::vector<uint32_t>(static_cast<size_t>(c.width) * 2, RGBA(1, 2, 3, 255)));
    const int i = Sprite_Add("w.png", c.frames, false, false, false, false, 0, 0);
    if (c.frameWidth < 0) {
      EXPECT_EQ(i, -1) << "narrower than its frame count";
      continue;
    }
    ASSERT_GE(i, 0);
    EXPECT_EQ(Sprite_Data(i)->m_width, c.frameWidth) << c.width << " / " << c.frames;
  }
  const int before = Sprite_Number();
  // A failed load must not leave a sprite slot behind.
  EXPECT_EQ(Sprite_Add("missing.png", 1, false, false, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Number(), before) << "a failed load gives its slot back";
}

TEST_F(RunTimeImages, TallImagesFillTheirTextureBandByBand) {
  // 40 x 300, every row its own colour: many bands of rows, the last band short.
  const int w = 40, h = 300;
  std::vector<uint32_t> tall(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) tall[static_cast<size_t>(y * w + x)] = RGBA(y & 0xFF, y >> 8, x * 6, 255);
  WritePNG("tall.png", w, h, tall);
  // Counts live textures across the whole table, so any texture a load leaks or frees shows up.
  auto liveTextures = [] {
    int n = 0;
    for (int i = 0; i < tex_numb; ++i) n += GR_Texture_Exists(i) ? 1 : 0;
    return n;
  };
  const int texturesBefore = liveTextures();
  const int index = Sprite_Add("tall.png", 1, false, false, false, false, 0, 0);
  ASSERT_GE(index, 0);
  CSprite* s = Sprite_Data(index);
  // The whole tall image goes into one texture, not one per band.
  ASSERT_EQ(s->m_numTextures, 1);
  EXPECT_EQ(liveTextures(), texturesBefore + 1);
  const Texture* t = GR_Texture_Get(s->m_pTextures[0])->m_pTexture;
  ASSERT_NE(t->m_pPixels, nullptr);
  // Four bytes per pixel: the texture's pixels must match the file's in order.
  EXPECT_EQ(std::memcmp(t->m_pPixels, tall.data(), tall.size() * 4), 0) << "the texture's own pixels";
  // The frame's page entry names the sprite's own texture.
  EXPECT_EQ(s->m_ppTPE[0]->tp, s->m_pTextures[0]);
  s->Draw(0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  Graphics::Flush();
  // Rows at both ends and on either side of 64 are read back from the screen, at column 5.
  for (const int y : {0, 63, 64, 200, 299})
    EXPECT_EQ(ScreenPixel(105, 100 + y), tall[static_cast<size_t>(y * w + 5)]) << "row " << y;

  // Cut inside the image data: no sprite, no slot and no texture left behind.
  std::ifstream in(g_save + "tall.png", std::ios::binary);
  testimg::Bytes cut((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Half the file keeps the header and cuts into the image data.
  cut.resize(cut.size() / 2);
  WriteFile("cut.png", cut);
  const int count = Sprite_Number();
  EXPECT_EQ(Sprite_Add("cut.png", 1, false, false, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Number(), count);
  // The failed load also releases any texture it made.
  EXPECT_EQ(liveTextures(), texturesBefore + 1);
  EXPECT_TRUE(Sprite_Replace(index, "tall.png", 1, false, false, false, false, 0, 0));
  // Replacing makes a new texture and frees the old one, so the count stays at one more than
  // before.
  EXPECT_EQ(liveTextures(), texturesBefore + 1) << "the replaced frame's texture released";
}

TEST_F(RunTimeImages, GIFAndJPEGFilesKeepTheirColours) {
  // A GIF row of red, blue and a transparent pixel; an all-red JPEG.
  testimg::GifFrame row;
  row.width = 3;
  row.height = 1;
  row.indices = {0, 1, 2};
  row.transparent = 2;
  // The palette holds red, blue, green and black. Indices 0, 1 and 2 give red, blue and the
  // transparent entry.
  WriteFile("row.gif", testimg::EncodeGIF(3, 1, {255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0}, {row}));
  int index = Sprite_Add("row.gif", 1, false, false, false, false, 0, 0);
  ASSERT_GE(index, 0);
  const uint32_t* gif = Sprite_Data(index)->m_ppBitmaps[0]->GetData();
  EXPECT_EQ(gif[0], Word(RGBA(255, 0, 0, 255)));
  EXPECT_EQ(gif[1], Word(RGBA(0, 0, 255, 255)));
  EXPECT_EQ(gif[2] >> 24, 0u) << "the file's transparency is kept";

  testimg::Bytes red;
  for (int i = 0; i < 8 * 8; ++i) red.insert(red.end(), {255, 0, 0});
  WriteFile("red.jpg", testimg::EncodeJPEG(8, 8, 3, red));
  index = Sprite_Add("red.jpg", 1, false, false, false, false, 0, 0);
  ASSERT_GE(index, 0);
  const uint32_t jpeg = Sprite_Data(index)->m_ppBitmaps[0]->GetData()[0];
  // JPEG is lossy, so red and blue only need to be near their values. In the word 0xAARRGGBB, bits
  // 16 to 23 hold red and the low byte holds blue.
  EXPECT_GE((jpeg >> 16) & 0xFF, 250u) << std::hex << jpeg;
  EXPECT_LE(jpeg & 0xFF, 5u) << std::hex << jpeg;
  EXPECT_EQ(jpeg >> 24, 0xFFu);
}

TEST_F(RunTimeImages, BackgroundRemovalReplacesTheFilesAlpha) {
  // Bottom-left blue; a half-transparent red pixel at the top left.
  const uint32_t blue = RGBA(0, 0, 255, 255), red = RGBA(255, 0, 0, 128);
  // In row order: half-transparent red top left, blue top right, blue bottom left, green bottom
  // right.
  WritePNG("bg.png", 2, 2, {red, blue, blue, RGBA(0, 255, 0, 255)});
  CSprite* kept = Sprite_Data(Sprite_Add("bg.png", 1, false, false, false, false, 0, 0));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->m_ppBitmaps[0]->GetData()[0] >> 24, 128u) << "the file's alpha";
  EXPECT_EQ(kept->m_ppBitmaps[0]->GetData()[1] >> 24, 255u);
  // With the fourth argument true, every pixel of the bottom-left colour becomes transparent
  // (indices 1 and 2). The others become opaque, so red's alpha of 128 turns into 255.
  CSprite* removed = Sprite_Data(Sprite_Add("bg.png", 1, false, true, false, false, 0, 0));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->m_ppBitmaps[0]->GetData()[0] >> 24, 255u) << "opaque: the file's alpha is ignored";
  EXPECT_EQ(removed->m_ppBitmaps[0]->GetData()[1] >> 24, 0u) << "the bottom-left colour";
  EXPECT_EQ(removed->m_ppBitmaps[0]->GetData()[2] >> 24, 0u);
}

TEST_F(RunTimeImages, AlphaKeepingLoadsAndPixelBlocks) {
  // Pixels with their own alpha: a half-transparent red at the top left, opaque blue elsewhere.
  const uint32_t red = RGBA(255, 0, 0, 128), blue = RGBA(0, 0, 255, 255);
  const std::vector<uint32_t> pixels = {red, blue, blue, blue, blue, blue, blue, blue};
  // Eight pixels read as 4 x 2 and cut into two frames, each 2 wide.
  const int bin = Sprite_Add_BIN(pixels.data(), 4, 2, 2, false, false, 1, 1);
  ASSERT_GE(bin, 0);
  CSprite* b = Sprite_Data(bin);
  EXPECT_EQ(b->m_numb, 2);
  EXPECT_EQ(b->m_width, 2);
  EXPECT_EQ(b->m_ppBitmaps[0]->GetData()[0], Word(red)) << "alpha kept, nothing removed";
  // Frame 1 starts at source column 2, which is blue.
  EXPECT_EQ(b->m_ppBitmaps[1]->GetData()[0], Word(blue));
  EXPECT_EQ(Sprite_Find(Sprite_Name(bin)), bin);
  const int count = Sprite_Number();
  // Width 1 cannot hold 2 frames; the call fails and takes no slot.
  EXPECT_EQ(Sprite_Add_BIN(pixels.data(), 1, 2, 2, false, false, 0, 0), -1) << "narrower than its frame count";
  EXPECT_EQ(Sprite_Number(), count);

  WritePNG("alpha.png", 4, 2, pixels);
  // Set transparent, yet the file's own alpha is used; the bottom-left colour is not removed.
  const int a = Sprite_Add_Alpha("alpha.png", 1, true, false, 0, 0);
  ASSERT_GE(a, 0);
  CSprite* s = Sprite_Data(a);
  EXPECT_TRUE(s->m_transparent);
  EXPECT_EQ(s->m_ppBitmaps[0]->GetData()[0], Word(red)) << "the file's alpha, not background removal";
  // Index 4 is the first pixel of the second row, which is the bottom-left blue, and it stays
  // opaque.
  EXPECT_EQ(s->m_ppBitmaps[0]->GetData()[4] >> 24, 255u) << "the bottom-left colour stays";
  EXPECT_EQ(Sprite_Add_Alpha("missing.png", 1, false, false, 0, 0), -1);

  WritePNG("small.png", 2, 2, {blue, blue, blue, red});
  // Replacing takes the new 2 x 2 size. Index 3 is its bottom-right red.
  EXPECT_TRUE(Sprite_Replace_Alpha(a, "small.png", 1, false, false, 0, 0));
  EXPECT_EQ(s->m_width, 2);
  EXPECT_EQ(s->m_ppBitmaps[0]->GetData()[3], Word(red));
  // Sprite_Number() is past the last index, so there is no sprite to replace.
  EXPECT_FALSE(Sprite_Replace_Alpha(Sprite_Number(), "small.png", 1, false, false, 0, 0));
  EXPECT_FALSE(Sprite_Replace_Alpha(a, "missing.png", 1, false, false, 0, 0));
}

TEST_F(RunTimeImages, AnimatedImagesGiveOneFrameEach) {
  // A loader of three frames (the first 3 x 2), as an animated image would give them.
  struct Animation : IBitmapLoader {
    bool Animated() const override { return true; }
    int GetFrameCount() const override { return 3; }
    // Each frame is built through a one-frame loader from its own pixels. Frame 0 is 3 x 2 and the
    // others are 2 x 2, all with alpha 50.
    IBitmap* Create(int frame) override {
      const int w = frame == 0 ? 3 : 2;
      const std::vector<uint32_t> pixels(static_cast<size_t>(w) * 2, RGBA(10 * frame, 0, 0, 50));
      IBitmapLoader* one = IBitmapLoader::Create(pixels.data(), w, 2);
      IBitmap* image = one->Create(0);
      delete one;
      return image;
    }
  } animation;
  CSprite s;
  Sprite_LoadFromAnimation(&s, &animation, false, false);
  EXPECT_EQ(s.m_numb, 3);
  EXPECT_EQ(s.m_numBitmaps, 3);
  // The sprite is 3 wide, the size of the first and widest frame.
  EXPECT_EQ(s.m_width, 3);
  EXPECT_EQ(s.m_height, 2);
  // Frame 2 has red 10 * 2 = 20, and with the false flags its alpha of 50 becomes 255.
  EXPECT_EQ(s.m_ppBitmaps[2]->GetData()[0], Word(RGBA(20, 0, 0, 255))) << "opaque conversion";
}

TEST_F(RunTimeImages, ReplaceDeleteAndAssign) {
  WritePNG("one.png", 4, 4, std::vector<uint32_t>(16, RGBA(9, 9, 9, 255)));
  // No sprite exists at this index, so the replace fails.
  EXPECT_FALSE(Sprite_Replace(Sprite_Number() + 5, "one.png", 1, false, false, false, false, 0, 0));
  const int a = Sprite_Add("one.png", 1, false, false, false, false, 1, 2);
  ASSERT_GE(a, 0);
  // Assigning copies spr_page over the new sprite: its width 8, its box edge 7 and its origin 0
  // replace the 4 x 4 image and the origin (1, 2).
  EXPECT_TRUE(Sprite_Assign(a, Sprite_Find("spr_page")));
  EXPECT_EQ(Sprite_Data(a)->m_width, 8);
  EXPECT_EQ(Sprite_Data(a)->m_bbox.right, 7.0f);
  EXPECT_EQ(Sprite_Data(a)->m_xOrigin, 0);
  EXPECT_TRUE(Sprite_Replace(a, "one.png", 1, false, false, false, false, 0, 0));
  EXPECT_EQ(Sprite_Data(a)->m_width, 4);
  EXPECT_TRUE(Sprite_Delete(a));
  // A second delete of the same index fails. The slot then has no data and reads as undefined by
  // name.
  EXPECT_FALSE(Sprite_Delete(a));
  EXPECT_EQ(Sprite_Data(a), nullptr);
  EXPECT_STREQ(Sprite_Name(a), "<undefined>");
}

TEST_F(RunTimeImages, DuplicatesReadTheirFramesBackFromThePage) {
  const int page = Sprite_Find("spr_page");
  builtin_call::Errors errors;
  // A sprite from the data file cannot take merged frames until it is duplicated; the attempt
  // reports an error.
  Sprite_Data(page)->AddFromSprite(Sprite_Data(page));
  EXPECT_TRUE(errors.Reported("sprite_merge() requires the destination sprite to have been duplicated"));
  errors.Clear();

  // The duplicate reads its one 8 x 8 frame back from the page and gets page entries of its own.
  const int copy = Sprite_Duplicate(page);
  ASSERT_GE(copy, 0);
  CSprite* d = Sprite_Data(copy);
  ASSERT_EQ(d->m_numBitmaps, 1);
  EXPECT_EQ(d->m_ppBitmaps[0]->GetWidth(), 8);
  EXPECT_TRUE(d->m_localTPE);
  ASSERT_NE(d->m_ppTPE, nullptr);
  EXPECT_EQ(d->m_ppTPE[0]->tp, d->m_pTextures[0]);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(d->m_ppBitmaps[0]->GetData()[y * 8 + x], Word(pagePixels[static_cast<size_t>(y * 16 + x)])) << x << "," << y;
  // A duplicate takes merged frames, stretched to its size.
  d->AddFromSprite(d);
  EXPECT_FALSE(errors.Any());
  EXPECT_EQ(d->m_numb, 2);
  d->Draw(1, 200, 200, 1, 1, 0, 0xFFFFFF, 1);
  Graphics::Flush();
  // Frame 1 is drawn at (200, 200), so screen (203, 204) is page pixel (3, 4), at index 4 * 16 +
  // 3.
  EXPECT_EQ(ScreenPixel(203, 204), pagePixels[4 * 16 + 3]);
}

TEST_F(RunTimeImages, RunTimeBackgrounds) {
  EXPECT_STREQ(Background_Name(-1), "<undefined>");
  const int page = Background_Find("bg_page");
  ASSERT_GE(page, 0);
  // The duplicate reads bg_page back from the page and owns its page entry.
  const int copy = Background_Duplicate(page);
  ASSERT_GE(copy, 0);
  CBackground* b = Background_Data(copy);
  ASSERT_NE(b->m_pBitmap, nullptr);
  EXPECT_EQ(b->m_pBitmap->GetWidth(), 8);
  EXPECT_GE(b->m_texture, 0);
  EXPECT_TRUE(b->m_ownsTPE);
  // The first pixel is page pixel 8, the top left of the right half.
  EXPECT_EQ(b->m_pBitmap->GetData()[0], Word(pagePixels[8]));

  // Files: opaque colours, the bottom-left colour removed when transparent; a broken PNG fails
  // with the reader's line only.
  const uint32_t red = RGBA(255, 0, 0, 128), blue = RGBA(0, 0, 255, 255);
  WritePNG("bg.png", 2, 2, {red, blue, blue, RGBA(0, 255, 0, 255)});
  const int plain = Background_Add("bg.png", false, false, false);
  ASSERT_GE(plain, 0);
  const uint32_t* p = Background_Data(plain)->m_pBitmap->GetData();
  // Backgrounds loaded from files are opaque: red's alpha of 128 is replaced by FF.
  EXPECT_EQ(p[0], Word(red) | 0xFF000000u) << "opaque, red kept red";
  EXPECT_EQ(p[2], Word(blue));
  EXPECT_GE(Background_Data(plain)->m_texture, 0);
  // When transparent, the bottom-left blue (index 2) loses its alpha, and red stays opaque.
  const int keyed = Background_Add("bg.png", true, false, false);
  ASSERT_GE(keyed, 0);
  EXPECT_EQ(Background_Data(keyed)->m_pBitmap->GetData()[0] >> 24, 255u);
  EXPECT_EQ(Background_Data(keyed)->m_pBitmap->GetData()[2] >> 24, 0u) << "the bottom-left colour";
  {
    ConsoleCapture broken;
    // A PNG signature followed by two zero bytes. The reader fails, and only its own line reaches
    // the console.
    WriteFile("broken.png", testimg::Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
    EXPECT_FALSE(Background_Replace(plain, "broken.png", false, false, false));
    EXPECT_EQ(broken.Count("Failed to decode background data"), 0);
    EXPECT_EQ(broken.Count("ReadPNG :: a PNG error occured"), 1);
  }

  // Past the texture limit: a placeholder of the clamped size and one console line.
  const int limit = MAX_TEXTURE_SIZE;
  MAX_TEXTURE_SIZE = 4096;
  WritePNG("wide.png", 5000, 100, std::vector<uint32_t>(5000 * 100, RGBA(0, 255, 0, 255)));
  ConsoleCapture console;
  const int wide = Background_Add("wide.png", false, false, false);
  MAX_TEXTURE_SIZE = limit;
  ASSERT_GE(wide, 0);
  // A placeholder clamped to 4096 wide, keeping the height of 100, and one console line about the
  // limit.
  EXPECT_EQ(Background_Data(wide)->GetWidth(), 4096);
  EXPECT_EQ(Background_Data(wide)->GetHeight(), 100);
  EXPECT_EQ(Background_Data(wide)->m_pBitmap->GetData()[0], 0xFFFF0000u) << "opaque red";
  EXPECT_EQ(console.Count("exceeds maximum texture size of 4096"), 1);
  // Replacing fails both when the file is missing and when nothing can be decoded from it.
  EXPECT_FALSE(Background_Replace(wide, "missing.png", false, false, false));
  std::ofstream(g_save + "junk.png") << "not an image";
  EXPECT_FALSE(Background_Replace(wide, "junk.png", false, false, false)) << "nothing decoded";
}
