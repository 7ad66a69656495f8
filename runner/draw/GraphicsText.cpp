// The text layer; see GraphicsText.h.
#include "draw/GraphicsText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/UTF8.h"
#include "draw/Colour.h"
#include "draw/GraphicsPerf.h"
#include "draw/TextureTable.h"
#include "render/RomDiskFont.h"

// Fonts are created and looked up through these hooks. A missing hook leaves that font null, and
// the callers here test for a null font.
TextFontHooks g_TextFontHooks;

namespace Graphics_Text {
// -1 selects the default font. For halign and valign, 1 centres the text and 2 aligns it right or
// bottom, as DrawLines applies them.
int32_t fontid = -1;
int32_t halign = 0;
int32_t valign = 0;
CTextFont* deffont = nullptr;
// This is the font chosen by the latest SetFont. Split_TextBlock measures with it, so each caller
// here chooses a font before splitting.
CTextFont* thefont = nullptr;
}  // namespace Graphics_Text

namespace {

// This is the default answer of g_pTextNewerRuntime. With it, MakeDefaultFont takes the debug-font
// path whenever the debug font image exists.
bool OlderRuntime() { return false; }

// The texture-table slot wrapping the debug font image for the older runtime's default font.
int g_DebugFontTexture = -1;
// The drawing colour a game starts with (GR_Text_ResetToDefault returns to it).
uint32_t g_StartDrawColour = 0xFF000000u;

constexpr uint32_t kLF = 10, kCR = 13;

bool IsLineBreak(uint32_t c) { return c == kLF || c == kCR; }
// A carriage return and a line feed in either order make one break.
bool Pairs(uint32_t previous, uint32_t c) { return (previous == kLF && c == kCR) || (previous == kCR && c == kLF); }

// The selected font, or the default one; also the font of the operation in progress.
CTextFont* ChooseFont() { return SetFont(); }

// A negative separation means one text height of the font.
int ConcreteSep(CTextFont* font, int sep) { return sep < 0 ? font->TextHeight() : sep; }

// Finds the end of a wrapped line starting at s; see Split_TextBlock. Returns false when not even
// one character fits.
void SplitWrapped(TStringList* list, CTextFont* font, int n, int limit, const char* original) {
  // Each pass sums glyph shifts from s until the sum reaches limit or hits a line break. If the
  // sum went past limit, the last glyph is handed back. With 10-wide glyphs and limit 25, "abc"
  // stops at p 3 with a sum of 30, so q is 2.
  uint32_t* b = list->buffer;
  int s = 0;
  // t remembers the break that ended the previous line, so the second half of a CR LF or LF CR
  // pair does not produce an empty line.
  uint32_t t = b[0];
  while (s < n) {
    const uint32_t previous = t;
    int p = s;
    while (p < n && b[p] == ' ') ++p;  // leading spaces stay in the line but are not measured
    int64_t sum = 0;
    bool added = false;
    while (sum < limit && p < n && !IsLineBreak(b[p])) {
      sum += font ? font->GetShift(b[p]) : 0;
      ++p;
      added = true;
    }
    t = p < n ? b[p] : 0;
    if (!added && p < n && IsLineBreak(b[p]) && Pairs(previous, b[p])) {
      // The second half of a CR LF pair: skip it (and the spaces before it), keeping its partner.
      t = previous;
      s = p + 1;
      continue;
    }
    const int q = sum <= limit ? p : p - 1;
    // A line break within reach ends the line there and is overwritten by the terminator.
    if (q < n && IsLineBreak(b[q])) {
      b[q] = 0;
      list->Add(b + s);
      s = q + 1;
      continue;
    }
    // When nothing fits, the message goes to the console and the rest of the text gets no lines.
    if (q == s) {
      rel_csol->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", original, limit, "");
      return;
    }
    int e = q;
    // A cut inside a word moves back to the last space after the line's start. If there is none,
    // it moves forward past the whole word, so a word wider than the limit stays on one line. With
    // limit 30 and 10-wide glyphs, "ab cd" stops at "c", backs up to the space and gives "ab" and
    // then "cd".
    if (q < n && !IsBreakableCharacter(b[q])) {
      int space = -1;
      for (int j = q - 1; j > s; --j)
        if (b[j] == ' ') {
          space = j;
          break;
        }
      if (space >= 0) {
        e = space;
      } else {
        e = q + 1;
        while (e < n && !IsBreakableCharacter(b[e])) ++e;
      }
    }
    // Trailing breakable characters are cut, looking back no further than the line's start.
    for (int k = e - 1; k >= s; --k)
      if (!IsBreakableCharacter(b[k])) {
        // Writing the terminator after the last non-breakable character trims trailing whitespace
        // without moving s.
        b[k + 1] = 0;
        break;
      }
    // A break at the cut is remembered for pairing. The cut character itself is overwritten, so it
    // appears in neither line.
    if (e < n && IsLineBreak(b[e])) t = b[e];
    if (e < n) b[e] = 0;
    list->Add(b + s);
    s = e + 1;
  }
}

// Each line break ends a line. An empty segment whose break pairs with the previous break is
// skipped, so a, CR, LF, b gives two lines, not three.
void SplitUnwrapped(TStringList* list, int n) {
  uint32_t* b = list->buffer;
  int s = 0;
  uint32_t t = b[0];
  while (s < n) {
    int p = s;
    while (p < n && !IsLineBreak(b[p])) ++p;
    if (p == s && p < n && Pairs(t, b[p])) {
      ++s;
      continue;
    }
    t = p < n ? b[p] : 0;
    // At the end of the text p equals n, so this writes the terminator slot that Decode reserved.
    b[p] = 0;
    list->Add(b + s);
    s = p + 1;
  }
}

// Colour and alpha of the plain variants.
float DrawingAlpha() { return GR_Draw_Get_Alpha(); }

}  // namespace

bool (*g_pTextNewerRuntime)() = OlderRuntime;

// ---- TStringList --------------------------------------------------------------------------------

void TStringList::Clear() {
  // Lines are freed one by one, then the shared buffer they point into, which leaves the list
  // empty and reusable.
  for (Line* l = first; l;) {
    Line* next = l->next;
    MemoryManager::Free(l);
    l = next;
  }
  first = last = nullptr;
  count = 0;
  MemoryManager::Free(buffer);
  buffer = nullptr;
  length = 0;
}

int TStringList::Decode(char* text) {
  // Previous text and lines are released first, so the same list can decode again.
  Clear();
  int n = String_Replace_Hash(text);
  // A count of zero or less returns 0 with no buffer, which Split_TextBlock treats as no lines.
  if (n <= 0) return 0;
  // One extra slot holds the terminator that the splitters rely on at index n.
  buffer = static_cast<uint32_t*>(
      MemoryManager::Alloc((static_cast<size_t>(n) + 1) * sizeof(uint32_t), __FILE__, __LINE__, false));
  const char* p = text;
  // The count comes from lead bytes; decoding stops at the terminator all the same, so a text
  // with broken sequences is never read past its end.
  length = 0;
  while (length < n && *p != 0) buffer[length++] = utf8_extract_char(&p);
  buffer[length] = 0;
  return length;
}

// Lines point into buffer rather than holding copies, so they last only until the next Clear or
// Decode. New lines are appended in order.
TStringList::Line* TStringList::Add(uint32_t* text) {
  Line* l = static_cast<Line*>(MemoryManager::Alloc(sizeof(Line), __FILE__, __LINE__, true));
  l->text = text;
  if (last)
    last->next = l;
  else
    first = l;
  last = l;
  ++count;
  return l;
}

// ---- Font and alignment -------------------------------------------------------------------------

bool IsBreakableCharacter(uint32_t c) {
  // Zero counts as breakable, so the terminator ends a word. The rest are whitespace and separator
  // code points, with 0x2007 left out of its run.
  if (c == 0 || (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E) return true;
  if ((c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D)) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

CTextFont* MakeDefaultFont() {
  using Graphics_Text::deffont;
  // The default font is built once and cached until FINALIZE_Graphics_Text. If no hook could build
  // it, the next call tries again.
  if (deffont) return deffont;
  if (g_pTextNewerRuntime() || !g_pDebugFont) {
    // The older runtime's debug font needs its image; without it the embedded font stands in.
    if (g_TextFontHooks.makeEmbeddedFont) deffont = g_TextFontHooks.makeEmbeddedFont();
  } else if (g_TextFontHooks.makeTableFont) {
    // The debug font image is wrapped in a texture-table slot only once, and the slot is reused
    // afterwards.
    if (g_DebugFontTexture < 0) g_DebugFontTexture = GR_Texture_Add(g_pDebugFont, 256, 128);
    deffont = g_TextFontHooks.makeTableFont(&GeneralFontTable[0][0], kGeneralFontFirst, kGeneralFontLast,
                                            g_DebugFontTexture);
  }
  return deffont;
}

CTextFont* SetFont() {
  // An unknown font id falls back to the default font, which this call may build.
  CTextFont* font = g_TextFontHooks.fontData ? g_TextFontHooks.fontData(Graphics_Text::fontid) : nullptr;
  Graphics_Text::thefont = font ? font : MakeDefaultFont();
  return Graphics_Text::thefont;
}

void GR_Text_Set_Font(int font) {
  // A font that does not exist selects -1, the default, and makes sure the default font is built.
  const bool exists = g_TextFontHooks.fontData && g_TextFontHooks.fontData(font);
  Graphics_Text::fontid = exists ? font : -1;
  if (!exists) MakeDefaultFont();
}

int GR_Text_Get_Font() { return Graphics_Text::fontid; }

// Values outside 0 to 2 become 0.
void GR_Text_Set_HAlign(int h) { Graphics_Text::halign = (h >= 0 && h <= 2) ? h : 0; }
void GR_Text_Set_VAlign(int v) { Graphics_Text::valign = (v >= 0 && v <= 2) ? v : 0; }
int GR_Text_Get_HAlign() { return Graphics_Text::halign; }
int GR_Text_Get_VAlign() { return Graphics_Text::valign; }

// ---- Splitting and measuring --------------------------------------------------------------------

void Split_TextBlock(char* text, int wrap, TStringList* list) {
  if (!text) return;
  // A null or empty text leaves the list empty. A negative wrap splits only at line breaks.
  const int n = list->Decode(text);
  if (n == 0) return;
  if (wrap < 0)
    SplitUnwrapped(list, n);
  else
    SplitWrapped(list, Graphics_Text::thefont, n, wrap, text);
}

// The middle argument is unused. The result is the widest line after splitting, or 0 when there is
// no font.
int GR_Text_Width(char* text, int, int wrap) {
  CTextFont* font = ChooseFont();
  if (!font) return 0;
  TStringList list;
  Split_TextBlock(text, wrap, &list);
  int widest = 0;
  for (TStringList::Line* l = list.first; l; l = l->next) widest = std::max(widest, font->TextWidth(l->text, 0.0f));
  return widest;
}

int GR_Text_Height(char* text, int sep, int wrap) {
  CTextFont* font = ChooseFont();
  if (!font) return 0;
  TStringList list;
  Split_TextBlock(text, wrap, &list);
  if (list.count == 0) return 0;
  // The first line counts its full height and each further line adds one separation. Three lines
  // of a 16-high font with sep -1 give 16 + 2 x 16 = 48.
  return font->TextHeight() + (list.count - 1) * ConcreteSep(font, sep);
}

// ---- Drawing ------------------------------------------------------------------------------------

namespace {

template <typename DrawLine>
void DrawLines(float x, float y, char* text, int sep, int wrap, DrawLine drawLine) {
  CTextFont* font = ChooseFont();
  if (!font) return;
  TStringList list;
  Split_TextBlock(text, wrap, &list);
  sep = ConcreteSep(font, sep);
  // Centring moves the start up by half the block, using integer division; bottom alignment moves
  // it up by the whole block. Three lines at sep 20 start 30 or 60 above y.
  if (Graphics_Text::valign == 1) y -= static_cast<float>((list.count * sep) / 2);
  if (Graphics_Text::valign == 2) y -= static_cast<float>(list.count * sep);
  for (TStringList::Line* l = list.first; l; l = l->next) {
    // Empty lines draw nothing but still advance y.
    if (l->text[0] != 0) {
      int offset = 0;
      if (Graphics_Text::halign == 1) offset = -(font->TextWidth(l->text, 0.0f) / 2);
      if (Graphics_Text::halign == 2) offset = -font->TextWidth(l->text, 0.0f);
      drawLine(font, x + static_cast<float>(offset), y, l->text);
    }
    y += static_cast<float>(sep);
  }
}

template <typename DrawLine>
void DrawLinesTransformed(float x, float y, char* text, int sep, int wrap, float xs, float ys, float angle,
                          DrawLine drawLine) {
  CTextFont* font = ChooseFont();
  if (!font) return;
  TStringList list;
  Split_TextBlock(text, wrap, &list);
  sep = ConcreteSep(font, sep);
  const float radians = angle * 3.1415927f / 180.0f;
  const float s = std::sin(radians), c = std::cos(radians);
  // One line step is sep x ys along the text's rotated downward direction: (0, sep x ys) at 0
  // degrees and (sep x ys, 0) at 90 degrees.
  const float lx = sep * ys * s, ly = sep * ys * c;
  float ox = x, oy = y;
  if (Graphics_Text::valign == 1) {
    ox -= list.count * lx / 2.0f;
    oy -= list.count * ly / 2.0f;
  } else if (Graphics_Text::valign == 2) {
    ox -= list.count * lx;
    oy -= list.count * ly;
  }
  for (TStringList::Line* l = list.first; l; l = l->next) {
    if (l->text[0] != 0) {
      float o = 0.0f;
      if (Graphics_Text::halign == 1) o = -0.5f * font->TextWidth(l->text, 0.0f) * xs;
      if (Graphics_Text::halign == 2) o = -font->TextWidth(l->text, 0.0f) * xs;
      // The horizontal alignment offset o is rotated with the text, to (c x o, -s x o). The font's
      // own scale is multiplied by the requested one.
      drawLine(font, ox + c * o, oy - s * o, l->text, font->GetScaleX() * xs, font->GetScaleY() * ys);
    }
    ox += lx;
    oy += ly;
  }
}

}  // namespace

void GR_Text_Draw(float x, float y, char* text, int sep, int wrap) {
  // The whole draw is timed as one "Text" block of the performance overlay. Colour and alpha are
  // read once and shared by all lines.
  GraphicsPerf::Push(0xFFFF00, "Text");
  const uint32_t colour = Draw_Color;
  const float alpha = DrawingAlpha();
  DrawLines(x, y, text, sep, wrap, [&](CTextFont* font, float lx, float ly, const uint32_t* line) {
    font->Draw_String(lx, ly, line, colour, alpha);
  });
  GraphicsPerf::Pop();
}

void GR_Text_Draw_Color(float x, float y, char* text, int sep, int wrap, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha) {
  DrawLines(x, y, text, sep, wrap, [&](CTextFont* font, float lx, float ly, const uint32_t* line) {
    font->Draw_String_Color(lx, ly, line, c1, c2, c3, c4, alpha);
  });
}

void GR_Text_Draw_Transformed(float x, float y, char* text, int sep, int wrap, float xscale, float yscale,
                              float angle) {
  GraphicsPerf::Push(0xFFFF00, "Text");
  const uint32_t colour = Draw_Color;
  const float alpha = DrawingAlpha();
  DrawLinesTransformed(x, y, text, sep, wrap, xscale, yscale, angle,
                       [&](CTextFont* font, float lx, float ly, const uint32_t* line, float xs, float ys) {
                         font->Draw_String_Transformed(lx, ly, line, xs, ys, angle, colour, alpha);
                       });
  GraphicsPerf::Pop();
}

void GR_Text_Draw_Transformed_Color(float x, float y, char* text, int sep, int wrap, float xscale, float yscale,
                                    float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  DrawLinesTransformed(x, y, text, sep, wrap, xscale, yscale, angle,
                       [&](CTextFont* font, float lx, float ly, const uint32_t* line, float xs, float ys) {
                         font->Draw_String_Transformed_Color(lx, ly, line, xs, ys, angle, c1, c2, c3, c4, alpha);
                       });
}

// ---- State ----------------------------------------------------------------------------------

void GR_Text_RememberDrawColour() { g_StartDrawColour = Draw_Color; }

// Returns to the default font, left and top alignment, full alpha and the remembered start colour
// made opaque.
void GR_Text_ResetToDefault() {
  Graphics_Text::fontid = -1;
  Graphics_Text::halign = 0;
  Graphics_Text::valign = 0;
  Draw_Alpha = 255;
  Draw_Color = (g_StartDrawColour & 0xFFFFFFu) | 0xFF000000u;
}

void FINALIZE_Graphics_Text() {
  // The debug font texture belongs to the overlay; only the table slot wrapping it is ours.
  g_DebugFontTexture = -1;
  // thefont is cleared together with deffont, so no pointer to the deleted font remains. The next
  // SetFont builds a new default.
  delete Graphics_Text::deffont;
  Graphics_Text::deffont = nullptr;
  Graphics_Text::thefont = nullptr;
  GR_Text_ResetToDefault();
}
