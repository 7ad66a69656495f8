// What the text layer needs of a font. The fonts themselves (the font table, glyph records, string
// drawing and measuring) belong to the sprite unit one layer up: a font is a CTextFont, and the
// font unit fills g_TextFontHooks when its table is initialised, so this layer never includes it.
//
// Strings handed to a font are zero-terminated arrays of 32-bit character codes, one line each.
// Colours are 0xBBGGRR, alpha 0..1, angles in degrees. Main thread only.
#pragma once

#include <cstdint>

class CTextFont {
 public:
  virtual ~CTextFont() = default;

  // Width of a line: the advances, truncated to an integer after each character, with spacing
  // between characters (not after the last).
  virtual int TextWidth(const uint32_t* s, float spacing) = 0;
  // Float width of the first n characters, spacing after each that another character follows.
  virtual float TextWidthN(const uint32_t* s, int n, float spacing) = 0;
  // Line height times the y scale, truncated.
  virtual int TextHeight() = 0;
  // The unscaled advance of a character's glyph, 0 without one.
  virtual int GetShift(uint32_t c) = 0;
  virtual int GetLineHeight() const = 0;
  virtual float GetScaleX() const = 0;
  virtual float GetScaleY() const = 0;

  virtual void Draw_String(float x, float y, const uint32_t* s, uint32_t colour, float alpha) = 0;
  virtual void Draw_String_IDEstyle(float x, float y, const uint32_t* s, uint32_t colour, float alpha,
                                    float charSpacing, float wordSpacing, float, float) = 0;
  // The scales are the caller's (font scale already multiplied in).
  virtual void Draw_String_Transformed(float x, float y, const uint32_t* s, float xscale, float yscale, float angle,
                                       uint32_t colour, float alpha) = 0;
  // Corner colours top-left, top-right, bottom-right, bottom-left, spread across the line's width.
  virtual void Draw_String_Color(float x, float y, const uint32_t* s, uint32_t c1, uint32_t c2, uint32_t c3,
                                 uint32_t c4, float alpha) = 0;
  virtual void Draw_String_Transformed_Color(float x, float y, const uint32_t* s, float xscale, float yscale,
                                             float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                             float alpha) = 0;
};

// The font unit's entries. Each may be null (no fonts: the text layer draws and measures nothing).
struct TextFontHooks {
  // The font in a table slot, null for an index out of range or an empty slot.
  CTextFont* (*fontData)(int index) = nullptr;
  // The newer runtime's default font, made from the embedded font; null on failure.
  CTextFont* (*makeEmbeddedFont)() = nullptr;
  // A font over a packed table of {x, y, w, h} per character first..last on a texture-table slot.
  CTextFont* (*makeTableFont)(const uint8_t* table, int first, int last, int texture) = nullptr;
};
extern TextFontHooks g_TextFontHooks;

// The length of a string of character codes.
inline int qzwcslen(const uint32_t* s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}
