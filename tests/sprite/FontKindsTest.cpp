// Fonts that are not read from the data file: sprite fonts, the embedded default font of the newer
// runtime, and the table growth of added fonts.
#include <gtest/gtest.h>

#include "FontFixture.h"
#include "draw/Colour.h"
#include "draw/GraphicsText.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

TEST_F(FontTest, SpriteFonts) {
  const int sprite = Sprite_AddEmpty();
  CSprite* s = Sprite_Data(sprite);
  s->m_numb = 2;
  s->m_width = 12;
  s->m_height = 16;
  s->m_bbox = {2, 0, 9, 15};

  const int f = Font_AddSpriteExt(sprite, "xyz", false, 1);
  ASSERT_GE(f, 0);
  CFontKQ* font = Font_Data(f);
  EXPECT_EQ(font->m_numGlyphs, 3) << "two frames, and a space appended";
  EXPECT_EQ(font->GetFirst(), 32);
  EXPECT_EQ(font->GetLast(), 35);
  EXPECT_EQ(font->GetGlyph('y')->w, 1) << "the frame the glyph draws";
  EXPECT_EQ(font->GetGlyph('y')->shift, 13);
  EXPECT_EQ(font->GetGlyph(' ')->shift, 13) << "the space advances as the widest glyph";
  EXPECT_EQ(font->m_lineHeight, 16);

  const int p = Font_AddSpriteExt(sprite, "ab", true, 1);
  EXPECT_EQ(Font_Data(p)->GetGlyph('a')->shift, 8) << "proportional: the frame's extent plus the separation";
  EXPECT_EQ(Font_Data(p)->GetGlyph('a')->offset, -2);

  const int e = Font_AddSpriteExt(sprite, "", false, 0);
  ASSERT_GE(e, 0);
  EXPECT_EQ(Font_Data(e)->m_numGlyphs, 1);
  EXPECT_EQ(Font_Data(e)->GetGlyph(' ')->shift, -999);

  // Three more fonts fill the first five slots; a sixth grows the table and is named by index.
  Font_AddSprite(sprite, 65, false, 0);
  Font_AddSprite(sprite, 65, false, 0);
  EXPECT_EQ(Font_AddSprite(sprite, 65, false, 0), 5);
  EXPECT_STREQ(Font_Name(5), "__newfont5");
  EXPECT_EQ(Font_AddSpriteExt(Sprite_Number() + 3, "a", false, 0), -1) << "no such sprite";
  EXPECT_EQ(Font_Number(), 6);
}

TEST_F(FontTest, NewerRuntimeDefaultFontIsTheEmbeddedOne) {
  bool (*saved)() = g_pTextNewerRuntime;
  g_pTextNewerRuntime = [] { return true; };
  FINALIZE_Graphics_Text();
  GR_Text_Set_Font(-1);
  CTextFont* font = SetFont();
  ASSERT_NE(font, nullptr);
  auto* embedded = static_cast<CFontKQ*>(font);
  EXPECT_STREQ(embedded->GetName(), Font_builtin.faceName);
  EXPECT_EQ(embedded->m_numGlyphs, 96);
  EXPECT_EQ(embedded->m_charset, 1);
  EXPECT_EQ(embedded->m_antialias, 2);
  EXPECT_GT(embedded->m_textureWidth, 0);
  const uint32_t abc[] = {'a', 'b', 'c', 0};
  EXPECT_GT(font->TextWidth(abc, 0.0f), 15);

  // Resetting the text state returns the drawing colour the game started with, opaque.
  QZKQL_draw_set_colour(0x123456);
  GR_Text_RememberDrawColour();
  QZKQL_draw_set_colour(0xFF);
  QZKQL_draw_set_alpha(0.25f);
  GR_Text_Set_HAlign(2);
  GR_Text_ResetToDefault();
  EXPECT_EQ(Draw_Color, 0xFF123456u);
  EXPECT_EQ(GR_Text_Get_HAlign(), 0);

  FINALIZE_Graphics_Text();
  g_pTextNewerRuntime = saved;
}
