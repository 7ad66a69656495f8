// Textures: sizes, lazy creation and its failures, mip chains, region updates, flushing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "RenderFixture.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/RenderTarget.h"
#include "render/TextureDecodeAhead.h"
#include "support/ConsoleCapture.h"
#include "support/ImageEncode.h"

class Textures : public RenderTest {};

TEST_F(Textures, SizesRoundUpWithoutNonPowerOfTwoSupportAndZeroMakesAnEmptyRecord) {
  g_SupportsNPOT = false;
  const int savedMax = MAX_TEXTURE_SIZE;
  MAX_TEXTURE_SIZE = 2048;
  Texture* a = Graphics::CreateTexture(300, 200, 0, eTexFlags_None, eTexFormat_RGBA8);
  Texture* b = Graphics::CreateTexture(5000, 10, 0, eTexFlags_None, eTexFormat_RGBA8);
  g_SupportsNPOT = true;
  MAX_TEXTURE_SIZE = savedMax;
  EXPECT_EQ(a->m_Width, 512);
  EXPECT_EQ(a->m_Height, 256);
  EXPECT_EQ(b->m_Width, 2048);
  EXPECT_EQ(b->m_Height, 16);
  Texture* empty = Graphics::CreateTexture(0, 0, 0, eTexFlags_RenderTarget, eTexFormat_RGBA8);
  EXPECT_EQ(empty->m_pPixels, nullptr);
  EXPECT_FALSE(empty->HasGPUCopy());
  EXPECT_FALSE(empty->HasFrameBuffer());
  Graphics::FreeTexture(a);
  Graphics::FreeTexture(b);
  Graphics::FreeTexture(empty);
}

// A page that cannot be decoded (an unknown format, a damaged PNG) is reported once, each line
// ended, and draws nothing: its binds, also after a flush, do not decode it again.
TEST_F(Textures, DamagedPagesAreReportedOnceAndDrawNothing) {
  static const uint8_t junk[16] = {'J', 'U', 'N', 'K'};
  std::vector<uint8_t> png = testimg::EncodePNGRGBA(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu).data());
  png.resize(png.size() - 20);  // cut inside the picture's data
  struct Case {
    const uint8_t* bytes;
    size_t size;
    const char* report;
  } cases[] = {{junk, sizeof junk, "FAILED: Unknown texture format. 4b4e554a\n"},
               {png.data(), png.size(), "LoadTextureFromPNG :: a PNG error occured\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    Texture* t = Graphics::CreateTextureFromFile(c.bytes, static_cast<uint32_t>(c.size), nullptr, eTexFormat_RGBA8,
                                                 true);
    ConsoleCapture console;
    for (int frame = 0; frame < 3; ++frame) {
      Graphics::SetTexture(0, t);
      Graphics::DrawQuad(t, 0, 0, 32, 32, 0, 0, 1, 1, 0xFFFFFFFFu);
      Graphics::Flush();
      if (frame == 1) Graphics::FlushTexture(t);
    }
    EXPECT_EQ(1, console.Count(c.report)) << console.Text();
    EXPECT_EQ(ScreenPixel(16, 16) & 0xFFFFFFu, 0u) << "nothing drawn over the black screen";
    Graphics::SetTexture(0, nullptr);
    Graphics::FreeTexture(t);
  }
}

TEST_F(Textures, MipChainsOfThinTexturesAverageNeighbourPairs) {
  for (const bool tall : {true, false}) {
    uint8_t pixels[8 * 4];
    for (int i = 0; i < 8; ++i) {
      pixels[i * 4 + 0] = static_cast<uint8_t>(i * 10);
      pixels[i * 4 + 1] = static_cast<uint8_t>(i * 10 + 1);
      pixels[i * 4 + 2] = 0;
      pixels[i * 4 + 3] = 255;
    }
    const int w = tall ? 1 : 8, h = tall ? 8 : 1;
    Texture* t = Graphics::CreateTexture(w, h, 0, eTexFlags_None, eTexFormat_RGBA8);
    std::memcpy(t->m_pPixels, pixels, sizeof pixels);
    g_States.SetSamplerState(2, eSS_MipEnable, eMip_On);
    Graphics::Flush();
    Graphics::SetTexture(2, t);
    ASSERT_TRUE(t->m_Flags & kTexFlag_HasMips);
    GLint lw = 0, lh = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &lw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_HEIGHT, &lh);
    EXPECT_EQ(lw, tall ? 1 : 4);
    EXPECT_EQ(lh, tall ? 4 : 1);
    uint8_t level1[4 * 4], level3[4];
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
    glGetTexImage(GL_TEXTURE_2D, 3, GL_RGBA, GL_UNSIGNED_BYTE, level3);
    EXPECT_EQ(level1[0], 5);       // (0 + 10) / 2
    EXPECT_EQ(level1[1], 6);       // (1 + 11) / 2
    EXPECT_EQ(level1[3 * 4], 65);  // (60 + 70) / 2
    EXPECT_EQ(level3[0], 35);      // ((5+25)/2 + (45+65)/2) / 2 = (15 + 55) / 2
    // Turning mips off re-uploads without them at the next bind (the stage still records t, so
    // bind something else in between).
    g_States.SetSamplerState(2, eSS_MipEnable, eMip_Off);
    Graphics::Flush();
    Graphics::SetTexture(2, nullptr);
    Graphics::SetTexture(2, t);
    EXPECT_FALSE(t->m_Flags & kTexFlag_HasMips);
    Graphics::FreeTexture(t);
  }
}

TEST_F(Textures, RegionUpdatesClipAndNeedCPUPixels) {
  Texture* t = Graphics::CreateTexture(8, 8, 0, eTexFlags_None, eTexFormat_RGBA8);
  std::memset(t->m_pPixels, 0, 8 * 8 * 4);
  Graphics::SetTexture(1, t);
  EXPECT_TRUE(Graphics::UpdateRegion(t, 100, 100, 4, 4));
  std::memset(t->m_pPixels + (2 * 8 + 2) * 4, 0xFF, 4);
  EXPECT_TRUE(Graphics::UpdateRegion(t, -2, -2, 6, 6));
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, t->m_GLTexture);
  uint8_t gpu[8 * 8 * 4];
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, gpu);
  EXPECT_EQ(gpu[(2 * 8 + 2) * 4], 0xFF);
  EXPECT_EQ(gpu[(5 * 8 + 5) * 4], 0);
  Texture* target = Graphics::CreateTexture(8, 8, 0, eTexFlags_RenderTarget, eTexFormat_RGBA8);
  EXPECT_FALSE(Graphics::UpdateRegion(target, 0, 0, 4, 4));
  Graphics::FreeTexture(t);
  Graphics::FreeTexture(target);
}

TEST_F(Textures, FlushingKeepsRenderTargetsUnlessForced) {
  Texture* plain = Graphics::CreateTexture(4, 4, 0, eTexFlags_None, eTexFormat_RGBA8);
  std::memset(plain->m_pPixels, 0xFF, 4 * 4 * 4);
  Texture* target = Graphics::CreateTexture(4, 4, 0, eTexFlags_RenderTarget, eTexFormat_RGBA8);
  Graphics::PrefetchTexture(plain);
  ASSERT_TRUE(plain->HasGPUCopy());
  Graphics::FlushTexture(plain);
  Graphics::FlushTexture(target);
  EXPECT_FALSE(plain->HasGPUCopy());
  EXPECT_TRUE(target->HasGPUCopy());
  g_bForceSurfaceFlush = true;
  Graphics::FlushTexture(target);
  g_bForceSurfaceFlush = false;
  EXPECT_FALSE(target->HasGPUCopy());
  EXPECT_FALSE(target->HasFrameBuffer());
  // The next bind rebuilds both.
  Graphics::SetTexture(1, plain);
  Graphics::SetTexture(2, target);
  EXPECT_TRUE(plain->HasGPUCopy());
  EXPECT_TRUE(target->HasFrameBuffer());
  Graphics::FreeTexture(plain);
  Graphics::FreeTexture(target);
}

TEST_F(Textures, PvrPagesAreDecodedAndTruncatedOnesRefused) {
  // A legacy PVR header (data offset, height, width, bits per pixel, tag) and an 8 x 8 4-bit image
  // of four blocks whose every pixel is colour B, opaque blue.
  std::vector<uint8_t> file(52 + 32, 0);
  auto put = [&file](size_t at, uint32_t v) { memcpy(&file[at], &v, 4); };
  put(0, 52);
  put(4, 8);
  put(8, 8);
  put(24, 4);
  memcpy(&file[44], "PVR!", 4);
  for (int block = 0; block < 4; ++block) {
    put(52 + 8 * block, 0xFFFFFFFF);
    put(56 + 8 * block, (0x801Fu << 16) | 0x8000u);
  }
  Texture* t = Graphics::CreateTextureFromFile(file.data(), static_cast<uint32_t>(file.size()), nullptr,
                                               eTexFormat_RGBA8, true);
  EXPECT_EQ(t->m_Width, 8);
  EXPECT_EQ(t->m_Height, 8);
  Graphics::SetTexture(0, t);
  ASSERT_TRUE(t->HasGPUCopy());
  glBindTexture(GL_TEXTURE_2D, t->m_GLTexture);
  std::vector<uint8_t> pixels(8 * 8 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  for (size_t i = 0; i < pixels.size(); i += 4)
    ASSERT_EQ((std::array<int, 4>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}),
              (std::array<int, 4>{0, 0, 255, 255}))
        << "pixel " << i / 4;
  Graphics::SetTexture(0, nullptr);
  Graphics::FreeTexture(t);

  // The same page cut short inside its data is not taken for a PVR page.
  Texture* cut = Graphics::CreateTextureFromFile(file.data(), static_cast<uint32_t>(file.size() - 1), nullptr,
                                                 eTexFormat_RGBA8, true);
  EXPECT_EQ(cut->m_Width, 0);
  Graphics::FreeTexture(cut);
}

namespace {

// The level-0 pixels of a texture's GPU copy.
std::vector<uint32_t> GPUPixels(const Texture* t) {
  std::vector<uint32_t> pixels(static_cast<size_t>(t->m_Width) * t->m_Height);
  glBindTexture(GL_TEXTURE_2D, t->m_GLTexture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

}  // namespace

// A page decoded ahead binds to the same pixels as one decoded at its bind; a page freed before its
// bind, a page the texture scale halves and a PNG without its end are left to the bind.
TEST_F(Textures, PagesDecodedAheadBindToThePixelsOfTheirOwnDecode) {
  constexpr int kW = 37, kH = 21;
  std::vector<uint32_t> picture(kW * kH);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u;
  // The source runs on past the picture, as a page's runs to the end of the data file.
  std::vector<uint8_t> png = testimg::EncodePNGRGBA(kW, kH, picture.data());
  const size_t pictureBytes = png.size();
  png.resize(pictureBytes + 100, 0xAB);
  auto page = [&](bool scalable) {
    return Graphics::CreateTextureFromFile(png.data(), static_cast<uint32_t>(png.size()), nullptr, eTexFormat_RGBA8,
                                           scalable);
  };

  Texture* ahead = page(false);
  TextureDecodeAhead_Start(ahead);
  TextureDecodeAhead_Start(ahead);
  EXPECT_EQ(TextureDecodeAhead_HeldBytes(), size_t{kW} * kH * 4) << "started once";
  Texture* own = page(false);
  Graphics::SetTexture(0, ahead);
  Graphics::SetTexture(1, own);
  EXPECT_EQ(TextureDecodeAhead_HeldBytes(), 0u);
  ASSERT_TRUE(ahead->HasGPUCopy());
  EXPECT_EQ(GPUPixels(ahead), picture);
  EXPECT_EQ(GPUPixels(own), picture);

  Texture* freed = page(false);
  TextureDecodeAhead_Start(freed);
  Graphics::SetTexture(0, nullptr);
  Graphics::SetTexture(1, nullptr);
  Graphics::FreeTexture(freed);
  EXPECT_EQ(TextureDecodeAhead_HeldBytes(), 0u);

  g_TextureScale = 2;
  Texture* halved = page(true);
  TextureDecodeAhead_Start(halved);
  EXPECT_EQ(TextureDecodeAhead_HeldBytes(), 0u);
  g_TextureScale = 1;

  // Cut inside its last chunk: not decoded ahead; the bind reports it as before.
  Texture* cut = Graphics::CreateTextureFromFile(png.data(), static_cast<uint32_t>(pictureBytes - 1), nullptr,
                                                 eTexFormat_RGBA8, false);
  TextureDecodeAhead_Start(cut);
  EXPECT_EQ(TextureDecodeAhead_HeldBytes(), 0u);
  ConsoleCapture console;
  Graphics::SetTexture(0, cut);
  EXPECT_NE(0u, cut->m_Flags & kTexFlag_Damaged);
  EXPECT_EQ(1, console.Count("ReadPNG :: a PNG error occured"));
  Graphics::SetTexture(0, nullptr);
  for (Texture* t : {ahead, own, halved, cut}) Graphics::FreeTexture(t);
}

// A decode started from the file's bytes before the texture exists is taken over by the texture
// made from the same bytes; one no texture takes over is dropped, and a truncated source or one
// that is not a PNG starts nothing.
TEST_F(Textures, PagesDecodedFromTheirSourceBeforeTheTextureExists) {
  constexpr int kW = 19, kH = 11;
  std::vector<uint32_t> picture(kW * kH);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i * 40503u) | 0xFF000000u;
  std::vector<uint8_t> png = testimg::EncodePNGRGBA(kW, kH, picture.data());
  std::vector<uint8_t> other = png;
  const size_t pixelBytes = size_t{kW} * kH * 4;

  TextureDecodeAhead_StartSource(png.data(), png.size());
  TextureDecodeAhead_StartSource(png.data(), png.size());
  TextureDecodeAhead_StartSource(other.data(), other.size());
  TextureDecodeAhead_StartSource(other.data(), 30);
  const uint8_t notPNG[32] = {};
  TextureDecodeAhead_StartSource(notPNG, sizeof notPNG);
  EXPECT_EQ(TextureDecodeAhead_HeldBytes(), 2 * pixelBytes);

  Texture* page = Graphics::CreateTextureFromFile(png.data(), static_cast<uint32_t>(png.size()), nullptr,
                                                  eTexFormat_RGBA8, false);
  TextureDecodeAhead_Start(page);
  EXPECT_EQ(TextureDecodeAhead_HeldBytes(), 2 * pixelBytes) << "taken over, not started again";
  TextureDecodeAhead_DropUnclaimed();
  EXPECT_EQ(TextureDecodeAhead_HeldBytes(), pixelBytes);
  Graphics::SetTexture(0, page);
  EXPECT_EQ(TextureDecodeAhead_HeldBytes(), 0u);
  EXPECT_EQ(GPUPixels(page), picture);
  Graphics::SetTexture(0, nullptr);
  Graphics::FreeTexture(page);
}
