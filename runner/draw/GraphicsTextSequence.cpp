// The paragraph layout of sequence text tracks: paragraphs at line breaks (empty ones vanish),
// optional word wrap to a box width with runs of spaces shortened to one, character, line and
// paragraph spacing, and alignment inside the box (centre, right, justify; top, middle, bottom).
#include <algorithm>
#include <cstring>

#include "draw/Colour.h"
#include "draw/GraphicsText.h"

namespace {

constexpr uint32_t kLF = 10, kCR = 13;

bool IsLineBreak(uint32_t c) { return c == kLF || c == kCR; }

// Per paragraph layout state.
struct Layout {
  TStringList* list;
  CTextFont* font;
  float cs, ls, ps;
  float lineH, spaceW;
  float y = 0.0f;
  float widest = 0.0f;

  TStringList::Line* AddLine(uint32_t* text, float width, int words) {
    TStringList::Line* l = list->Add(text);
    l->width = width;
    l->y = y;
    l->words = words;
    widest = std::max(widest, width);
    y += lineH + ls;
    return l;
  }
};

// Lays out one paragraph [start, end) with wrapping; end may move left as space runs shrink.
void WrapParagraph(Layout& L, uint32_t* b, int start, int end, float maxW) {
  int i = start;
  while (i < end && b[i] == ' ') ++i;
  if (i == end) {
    L.y += L.lineH + L.ls + L.ps;
    return;
  }
  int lineStart = i;
  float W = 0.0f;
  int m = 0;
  TStringList::Line* lastLine = nullptr;
  while (i < end) {
    const int wordStart = i;
    while (i < end && b[i] != ' ') ++i;
    const int wordEnd = i;
    // A run of spaces after the word shrinks to one; the rest of the paragraph moves left.
    if (wordEnd < end) {
      int run = 0;
      while (wordEnd + run < end && b[wordEnd + run] == ' ') ++run;
      if (run > 1) {
        std::memmove(b + wordEnd + 1, b + wordEnd + run, (end - (wordEnd + run) + 1) * sizeof(uint32_t));
        end -= run - 1;
      }
    }
    const float ww = L.font->TextWidthN(b + wordStart, wordEnd - wordStart, L.cs);
    if (W + ww <= maxW) {
      if (m > 0) W += L.spaceW + L.cs;
      W += ww;
      ++m;
    } else if (m == 0) {
      b[wordEnd] = 0;
      lastLine = L.AddLine(b + lineStart, ww, 1);
      lineStart = wordEnd + 1;
      W = 0.0f;
    } else {
      b[wordStart - 1] = 0;
      lastLine = L.AddLine(b + lineStart, W, m);
      lineStart = wordStart;
      W = ww;
      m = 1;
    }
    i = wordEnd < end ? wordEnd + 1 : end;
  }
  if (lineStart < end) lastLine = L.AddLine(b + lineStart, L.font->TextWidthN(b + lineStart, end - lineStart, L.cs), m);
  if (lastLine) lastLine->lastOfParagraph = true;
  L.y += L.ps;
}

}  // namespace

void Split_TextBlock_IDEstyle(char* text, TStringList* list, float maxW, float maxH, int align, bool wrap, float cs,
                              float ls, float ps, float* outWidth, float* outHeight) {
  if (!text) return;
  CTextFont* font = Graphics_Text::thefont ? Graphics_Text::thefont : SetFont();
  const int n = list->Decode(text);
  uint32_t* b = list->buffer;
  if (!font) return;

  Layout L{list, font, cs, ls, ps, static_cast<float>(font->GetLineHeight()), static_cast<float>(font->GetShift(' '))};
  // Paragraphs: each run of line breaks ends one and becomes zeros.
  int start = 0;
  for (int k = 0; k <= n;) {
    if (k < n && !IsLineBreak(b[k])) {
      ++k;
      continue;
    }
    const int end = k;
    const bool atBreak = k < n;
    while (k < n && IsLineBreak(b[k])) b[k++] = 0;
    if (end > start || (start == 0 && atBreak)) {
      if (wrap) {
        WrapParagraph(L, b, start, end, maxW);
      } else {
        TStringList::Line* l = L.AddLine(b + start, font->TextWidth(b + start, cs), 0);
        l->lastOfParagraph = true;
        L.y += ps;
      }
    }
    if (!atBreak) break;
    start = k;
  }

  const float H = L.y - ls - ps;
  if (wrap) {
    const int v = (align >> 8) & 0xFF;
    const float dy = v == 1 ? (maxH - H) / 2.0f : v == 2 ? maxH - H : 0.0f;
    for (TStringList::Line* l = list->first; l; l = l->next) l->y += dy;
  }
  const int h = align & 0xFF;
  if (h != 0) {
    const float R = wrap ? maxW : L.widest;
    for (TStringList::Line* l = list->first; l; l = l->next) {
      if (h == 1) l->x = (R - l->width) / 2.0f;
      if (h == 2) l->x = R - l->width;
      if (h == 3 && !l->lastOfParagraph && l->words > 1) l->wordSpacing = (R - l->width) / (l->words - 1);
    }
  }
  if (outWidth) *outWidth = L.widest;
  if (outHeight) *outHeight = H;
}

void GR_StringList_Draw_IDEstyle(TStringList* list, float x, float y, float cs, float, float) {
  CTextFont* font = Graphics_Text::thefont ? Graphics_Text::thefont : SetFont();
  if (!font || !list) return;
  const float alpha = GR_Draw_Get_Alpha();
  for (TStringList::Line* l = list->first; l; l = l->next)
    if (l->text[0] != 0)
      font->Draw_String_IDEstyle(x + l->x, y + l->y, l->text, Draw_Color, alpha, cs, l->wordSpacing, 0.0f, 0.0f);
}
