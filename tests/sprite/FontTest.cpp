// Fonts from the data file and the built-in tables: loading both record layouts, lookups, damaged
// records, glyph quads in batch memory (inset, kerning, scale), measuring, and a string drawn on
// screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontFixture.h"
#include "draw/Colour.h"
#include "draw/GraphicsText.h"
#include "draw/TextureTable.h"
#include "render/Texture.h"
#include "render/VertexBatch.h"
#include "sprite/Font.h"
#include "support/ConsoleCapture.h"

namespace {

// Four glyphs, one of them the U+25AF fallback; V carries the kerning pair {A, -2}.
datafile::FontEntry Sample() {
  datafile::FontEntry f;
  f.name = "fntSample";
  f.faceName = "Sample Face";
  f.size = -12.0f;
  f.charset = 1;
  f.antialias = 2;
  f.last = 127;
  f.glyphs = {{'A', 1, 1, 7, 13, 8, 0, {}},
              {'B', 10, 1, 7, 13, 8, 0, {}},
              {'V', 20, 1, 7, 13, 8, 0, {{'A', -2}}},
              {0x25AF, 30, 1, 7, 9, 8, 0, {}}};
  return f;
}

// Little-endian: 0x01020304 is written as 04 03 02 01.
void PutU32(datafile::Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes are widened as unsigned so values above 127 stay positive; the zero end marker is what the
// draw and measure calls stop at.
std::vector<uint32_t> Codes(const char* s) {
  std::vector<uint32_t> out;
  for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  out.push_back(0);
  return out;
}

}  // namespace

TEST_F(FontTest, LoadsBothRecordLayouts) {
  struct Case {
    int version;
    float size;
  } cases[] = {{17, 12.0f}, {16, -12.0f}};
  for (const Case& c : cases) {
    datafile::FontEntry plain = Sample();
    plain.name = "fntPlain";
    plain.first = 65;
    plain.charset = 0;
    plain.antialias = -1;
    // The empty first slot makes three slots but only two fonts, with slot 0 undefined.
    ASSERT_TRUE(Load({std::nullopt, Sample(), plain}, c.version));
    EXPECT_EQ(Font_Number(), 3);
    EXPECT_EQ(CountFonts(), 2);
    EXPECT_FALSE(Font_Exists(0));
    EXPECT_STREQ(Font_Name(0), "<undefined>");
    EXPECT_STREQ(Font_Name(7), "<undefined>");
    EXPECT_EQ(Font_Find("fntSample"), 1);
    CFontKQ* f = Font_Data(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), c.size) << "version " << c.version;
    EXPECT_STREQ(f->GetName(), "Sample Face");
    EXPECT_EQ(f->m_first, 32);
    EXPECT_EQ(f->m_charset, 1);
    EXPECT_EQ(f->m_antialias, 2);
    // The line height equals the glyphs' height of 13.
    EXPECT_EQ(f->m_lineHeight, 13);
    EXPECT_EQ(f->m_textureWidth, 64);
    CFontKQ* p = Font_Data(2);
    EXPECT_EQ(p->m_first, 65);
    EXPECT_EQ(p->m_charset, 0) << "upper bytes 0 leave charset and antialias alone";
    EXPECT_EQ(p->m_antialias, 0);
    // A character the font lacks falls back to U+25AF.
    const QZGlyph2* g = f->GetGlyph('z');
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ch, 0x25AF);
    EXPECT_EQ(f->GetGlyph(0x1F600)->ch, 0x25AF) << "characters above U+FFFF take the fallback";
  }
  // A deleted slot is gone from name lookup, and deleting it again fails.
  EXPECT_TRUE(Font_Delete(1));
  EXPECT_EQ(Font_Find("fntSample"), -1);
  EXPECT_FALSE(Font_Delete(1));
}

TEST_F(FontTest, RecordsOutsideTheFileFailTheLoad) {
  ASSERT_TRUE(Load({Sample()}));
  const size_t chunk = FontChunk();
  // Field offsets as the tests use them: the first font record's offset after the chunk's first
  // word, then +48 the glyph count and +52 the first glyph's offset.
  const size_t record = datafile::ReadU32(file, chunk + 4);
  const size_t firstGlyph = datafile::ReadU32(file, record + 52);
  struct Patch {
    size_t at;
    uint32_t value;
    const char* what;
  } patches[] = {
      {record + 52, static_cast<uint32_t>(file.size() - 8), "a glyph record past the end"},
      {record + 52, 0xFFFFFFF0u, "a glyph offset far outside"},
      {record + 48, 0x40000000u, "a glyph count larger than the file"},
      {firstGlyph + 12, 0x7FFF0000u, "kerning pairs past the end"},
      {chunk + 4, static_cast<uint32_t>(file.size() + 100), "a record outside"},
      {record + 4, static_cast<uint32_t>(file.size() + 4), "a face name outside"},
  };
  // Each patch starts from the undamaged bytes, so only one field is wrong per load.
  const datafile::Bytes good = file;
  for (const Patch& p : patches) {
    file = good;
    PutU32(file, p.at, p.value);
    ConsoleCapture capture;
    EXPECT_FALSE(LoadPatched()) << p.what;
    EXPECT_NE(capture.Text().find("outside the data file"), std::string::npos) << p.what;
  }
}

TEST_F(FontTest, GlyphQuadsWithInsetKerningAndScale) {
  // The built-in table font: glyph rectangles packed as {x, y, w, h}, inset 0.5.
  const uint8_t table[] = {0, 0, 7, 13, 8, 0, 7, 13};
  // Glyph 32 at x 0, 7 x 13, drawn at (10, 20) gives a quad from 8.5 to 18.5 across and 18.5 to
  // 34.5 down, 1.5 pixels wider than the rectangle on each side, and u0 = -1.5 / 64 for the same
  // margin on the page.
  CFontKQ tableFont(table, 32, 33, texture);
  int mark = g_CurrentVertexCount;
  std::vector<uint32_t> s = Codes(" ");
  tableFont.Draw_String(10, 20, s.data(), 0xFFFFFF, 1.0f);
  std::vector<GlyphQuad> q = QuadsSince(mark);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].left, 8.5f);
  EXPECT_EQ(q[0].right, 18.5f);
  EXPECT_EQ(q[0].top, 18.5f);
  EXPECT_EQ(q[0].bottom, 34.5f);
  EXPECT_FLOAT_EQ(q[0].u0, -1.5f / 64);
  // The last argument is the alpha; 1.0 fills the top byte, giving 0xFFFFFFFF.
  EXPECT_EQ(q[0].colour, 0xFFFFFFFFu);

  ASSERT_TRUE(Load({Sample()}));
  CFontKQ* f = Font_Data(0);
  for (const char* text : {"AV", "BV"}) {
    mark = g_CurrentVertexCount;
    s = Codes(text);
    // Alpha 0.5 becomes 0x7F in the colour's top byte.
    f->Draw_String(0, 0, s.data(), 0x0000FF, 0.5f);
    q = QuadsSince(mark);
    ASSERT_EQ(q.size(), 2u);
    // The expected lefts differ by the pair's -2: V after A starts at 5, V after B at 7.
    EXPECT_EQ(q[1].left, text[0] == 'A' ? 5.0f : 7.0f) << "the pair {A, -2} on V applies only after A";
    EXPECT_EQ(q[1].colour, 0x7F0000FFu);
  }
}

TEST_F(FontTest, Measuring) {
  datafile::FontEntry f = Sample();
  f.glyphs = {{'a', 0, 0, 5, 10, 5, 0, {}}, {'b', 0, 0, 5, 10, 5, 0, {}}, {'c', 0, 0, 5, 10, 5, 0, {}}};
  f.scaleX = 1.5f;
  f.scaleY = 2.0f;
  ASSERT_TRUE(Load({f}));
  CFontKQ* font = Font_Data(0);
  std::vector<uint32_t> ab = Codes("ab"), abc = Codes("abc"), empty = Codes("");
  // With scaleX 1.5 each 5-wide glyph measures 7.5, truncated to 7, so "ab" is 14.
  EXPECT_EQ(font->TextWidth(ab.data(), 0.0f), 14) << "truncated after each character";
  EXPECT_EQ(font->TextWidth(empty.data(), 3.0f), 0);
  // A glyph height of 10 times scaleY 2.0 gives 20.
  EXPECT_EQ(font->TextHeight(), 20);
  font->m_scaleX = 1.0f;
  // Three glyphs are in the text but only the first two are measured: 5 + 1 + 5 + 1 = 12, since
  // another character follows the second; for "ab" counted to 5 the text ends, so 5 + 1 + 5 = 11.
  EXPECT_EQ(font->TextWidthN(abc.data(), 2, 1.0f), 12.0f) << "spacing after both, a third character follows";
  EXPECT_EQ(font->TextWidthN(ab.data(), 5, 1.0f), 11.0f);
}

TEST_F(FontTest, DrawTextLightsOnlyTheGlyph) {
  // The page's glyph "H" at (8, 4), 6 x 8: two posts and a bar, white, opaque.
  Texture* t = GR_Texture_Get_Surface(texture);
  ASSERT_NE(t, nullptr);
  uint32_t* px = reinterpret_cast<uint32_t*>(t->m_pPixels);
  // White with zero alpha, so only the glyph's opaque pixels can light the screen.
  std::fill(px, px + 64 * 32, 0x00FFFFFFu);
  for (int y = 4; y < 12; ++y)
    for (int x = 8; x < 14; ++x)
      if (x == 8 || x == 13 || y == 7) px[y * 64 + x] = 0xFFFFFFFFu;
  datafile::FontEntry f = Sample();
  f.glyphs = {{'H', 8, 4, 6, 8, 7, 0, {}}};
  ASSERT_TRUE(Load({f}));
  GR_Text_Set_Font(0);
  QZKQL_draw_set_colour(0xFFFFFF);
  QZKQL_draw_set_alpha(1.0f);
  std::string text = "H";
  GR_Text_Draw(100, 100, text.data(), -1, -1);
  Graphics::Flush();
  int lit = 0;
  for (int y = 90; y < 120; ++y)
    for (int x = 90; x < 120; ++x) {
      const bool on = (ScreenPixel(x, y) & 0xFFFFFFu) != 0;
      // A margin of one pixel around the glyph's 8 x 10 box at (100, 100) is allowed for
      // filtering.
      const bool inside = x >= 99 && x < 107 && y >= 99 && y < 109;
      if (!inside) {
        EXPECT_FALSE(on) << x << "," << y;
      }
      lit += on;
    }
  EXPECT_GE(lit, 6 * 2 + 4);
  // The text font is global state; going back to the default keeps it out of later tests.
  GR_Text_Set_Font(-1);
}
