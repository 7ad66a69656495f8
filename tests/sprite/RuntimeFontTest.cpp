// Run-time fonts from DejaVu Sans copied into a temporary folder: the character range, failures
// to read or open a font, kerning pairs, mono rendering, and a glyph cache smaller than a string.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "FontFixture.h"
#include "draw/DrawFrame.h"
#include "draw/TextureTable.h"
#include "render/Graphics.h"
#include "data/LoadSave.h"
#include "render/Texture.h"
#include "sprite/Font.h"
#include "support/ConsoleCapture.h"

namespace fs = std::filesystem;

namespace {

// SetUp copies the font from this system path, so every test in the file needs DejaVu Sans
// installed there.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class RuntimeFont : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing or deleting each other's copies.
    dir = fs::temp_directory_path() / ("qz_fonts_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(kDejaVu, dir / "DejaVuSans.ttf", fs::copy_options::overwrite_existing);
    // A readable file that FreeType cannot parse. It gives the "Unable to open" case, as distinct
    // from the missing file.
    std::ofstream(dir / "notafont.ttf") << "these bytes are no font";
    path = (dir / "DejaVuSans.ttf").string();
    // The fonts sit outside the file areas: read them with the sandbox off.
    LoadSave_SetAreaSource({nullptr, nullptr, nullptr, [] { return true; }});
  }
  void TearDown() override {
    // The globals are put back because MonoGlyphs turns antialiasing off and the cache test
    // shrinks the texture to 64. Without this, later tests would inherit those settings.
    LoadSave_SetAreaSource({});
    g_FontAntialias = true;
    g_nFontTextureSize = 1024;
    FontTest::TearDown();
    fs::remove_all(dir);
  }

  // Draws the text with the font at (x, y) in white and returns the screen's lit pixels there.
  std::vector<bool> Render(int font, const std::u32string& text, int x, int y, int w, int h) {
    Graphics::Clear(RGBA(0, 0, 0, 255), 1.0f, 0, eClear_Colour);
    // Draw_String takes a zero-terminated array of 32-bit code points, so the text is widened and
    // a 0 is appended.
    std::vector<uint32_t> s(text.begin(), text.end());
    s.push_back(0);
    Font_Data(font)->Draw_String(static_cast<float>(x), static_cast<float>(y), s.data(), 0xFFFFFF, 1.0f);
    Graphics::Flush();
    std::vector<bool> lit;
    // The result is row-major with w * h entries. A pixel counts as lit when its low byte is above
    // 128, which is enough because the text is white on black.
    for (int py = y; py < y + h; ++py)
      for (int px = x; px < x + w; ++px) lit.push_back((ScreenPixel(px, py) & 0xFF) > 128);
    return lit;
  }

  fs::path dir;
  std::string path;
};

}  // namespace

TEST_F(RuntimeFont, RangeKerningAndFailures) {
  // The requested range of -5 to 300 is expected to come back clamped to 0 to 255.
  const int f = Font_Add(path.c_str(), 16, false, false, -5, 300);
  ASSERT_GE(f, 0);
  EXPECT_STREQ(Font_Name(f), ("__newfont" + std::to_string(f)).c_str());
  CFontKQ* font = Font_Data(f);
  EXPECT_EQ(font->GetFirst(), 0);
  EXPECT_EQ(font->GetLast(), 255);
  EXPECT_GT(font->m_lineHeight, 16);
  const QZGlyph2* v = font->GetGlyph('V');
  ASSERT_NE(v, nullptr);
  // The test reads pair[1] as the kerning offset. A negative value pulls "V" towards "A".
  const int16_t* pair = CFontKQ::GetKerning('A', v);
  ASSERT_NE(pair, nullptr) << "\"AV\" kerns";
  EXPECT_LT(pair[1], 0);

  struct Case {
    std::string file;
    const char* message;
  } cases[] = {{(dir / "missing.ttf").string(), "FreeType :: unable to find font file"},
               {(dir / "notafont.ttf").string(), "Unable to open font file"}};
  for (const Case& c : cases) {
    ConsoleCapture capture;
    // Each bad file must make Font_Add return -1 and print its own message.
    EXPECT_EQ(Font_Add(c.file.c_str(), 12, false, false, 32, 127), -1) << c.file;
    EXPECT_NE(capture.Text().find(c.message), std::string::npos) << capture.Text();
  }
  // f was the last index handed out, so an unchanged table holds f + 1 fonts.
  EXPECT_EQ(Font_Number(), f + 1) << "failed adds leave the table as it was";
}

TEST_F(RuntimeFont, MonoGlyphsHaveOnlyOpaqueOrClearPixels) {
  g_FontAntialias = false;
  const int f = Font_Add(path.c_str(), 20, false, false, 32, 127);
  ASSERT_GE(f, 0);
  // The 1 x 1 result is thrown away. Drawing only makes the glyphs get rasterised into the font's
  // texture.
  Render(f, U"Mono @&%", 10, 10, 1, 1);
  Texture* t = GR_Texture_Get_Surface(Font_Data(f)->m_ownTexture);
  ASSERT_NE(t, nullptr);
  const uint32_t* px = reinterpret_cast<const uint32_t*>(t->m_pPixels);
  int opaque = 0;
  for (int i = 0; i < t->m_Width * t->m_Height; ++i) {
    const uint32_t a = px[i] >> 24;
    ASSERT_TRUE(a == 0 || a == 255) << a;
    opaque += a == 255;
  }
  // Requiring some opaque pixels stops an empty texture from passing the all-0-or-255 check
  // trivially.
  EXPECT_GT(opaque, 50);
}

TEST_F(RuntimeFont, MoreGlyphsInAFrameThanCellsStillDrawRight) {
  const int big = Font_Add(path.c_str(), 14, false, false, 32, 127);
  g_nFontTextureSize = 64;  // a handful of cells
  // This font is built after the texture size drops to 64, while `big` keeps the default 1024.
  const int small = Font_Add(path.c_str(), 14, false, false, 32, 127);
  ASSERT_GE(small, 0);
  // The text has 21 distinct characters (T h e space q u i c k b r o w n f x j m p s v). A cache
  // of fewer than 20 cells must therefore evict glyphs in the middle of the string.
  ASSERT_LT(Font_Data(small)->m_glyphCache.cellCount, 20);
  const std::u32string text = U"The quick brown fox jumps over";
  const std::vector<bool> expected = Render(big, text, 20, 40, 300, 30);
  const std::vector<bool> got = Render(small, text, 20, 40, 300, 30);
  EXPECT_EQ(got, expected);
  // At least 200 lit pixels show that text was actually drawn, so two blank renders cannot match.
  EXPECT_GT(std::count(got.begin(), got.end(), true), 200);
}
