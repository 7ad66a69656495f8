// A fake font for the text layer's tests: every character advances 10 pixels (a space 4), lines
// are 10 high, and each drawn line is recorded with its position, so layout shows without GL.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/GraphicsText.h"

struct DrawnLine {
  std::string kind;
  float x, y;
  std::string text;
};

class FakeFont : public CTextFont {
 public:
  static std::string Text(const uint32_t* s) {
    std::string out;
    for (; *s; ++s) out.push_back(static_cast<char>(*s));
    return out;
  }
  int TextWidth(const uint32_t* s, float spacing) override {
    int w = 0;
    for (const uint32_t* p = s; *p; ++p) w += GetShift(*p) + (p[1] ? static_cast<int>(spacing) : 0);
    return w;
  }
  float TextWidthN(const uint32_t* s, int n, float spacing) override {
    float w = 0;
    for (int k = 0; k < n && s[k]; ++k) w += GetShift(s[k]) + (s[k + 1] ? spacing : 0.0f);
    return w;
  }
  int TextHeight() override { return 10; }
  int GetShift(uint32_t c) override { return c == ' ' ? 4 : width; }
  int GetLineHeight() const override { return 10; }
  float GetScaleX() const override { return 1.0f; }
  float GetScaleY() const override { return 1.0f; }
  void Draw_String(float x, float y, const uint32_t* s, uint32_t, float) override {
    lines.push_back({"plain", x, y, Text(s)});
  }
  void Draw_String_IDEstyle(float x, float y, const uint32_t* s, uint32_t, float, float, float, float,
                            float) override {
    lines.push_back({"ide", x, y, Text(s)});
  }
  void Draw_String_Transformed(float x, float y, const uint32_t* s, float, float, float, uint32_t, float) override {
    lines.push_back({"transformed", x, y, Text(s)});
  }
  void Draw_String_Color(float x, float y, const uint32_t* s, uint32_t, uint32_t, uint32_t, uint32_t,
                         float) override {
    lines.push_back({"colour", x, y, Text(s)});
  }
  void Draw_String_Transformed_Color(float x, float y, const uint32_t* s, float, float, float, uint32_t, uint32_t,
                                     uint32_t, uint32_t, float) override {
    lines.push_back({"transformed colour", x, y, Text(s)});
  }

  int width = 10;
  std::vector<DrawnLine> lines;
};

// Installs a FakeFont as font 0 of the text layer and selects it.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_font = &font;
    saved = g_TextFontHooks;
    g_TextFontHooks.fontData = [](int index) -> CTextFont* { return index == 0 ? s_font : nullptr; };
    GR_Text_Set_Font(0);
    GR_Text_Set_HAlign(0);
    GR_Text_Set_VAlign(0);
  }
  void TearDown() override {
    g_TextFontHooks = saved;
    GR_Text_Set_HAlign(0);
    GR_Text_Set_VAlign(0);
  }
  // Split a copy of the text with the fake font; the lines as strings.
  std::vector<std::string> Split(const std::string& text, int wrap) {
    std::string copy = text;
    SetFont();
    TStringList list;
    Split_TextBlock(copy.data(), wrap, &list);
    std::vector<std::string> out;
    for (TStringList::Line* l = list.first; l; l = l->next) out.push_back(FakeFont::Text(l->text));
    return out;
  }

  FakeFont font;
  TextFontHooks saved;
  static inline FakeFont* s_font = nullptr;
};
