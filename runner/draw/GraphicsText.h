// The text layer: the current font and alignment, the built-in default font, breaking a text into
// lines (at line breaks and, when asked, by word wrap to a width), measuring blocks of lines and
// drawing them aligned, plain or scaled and rotated, in the drawing colour or with a four-corner
// gradient; and the separate paragraph layout of sequence text tracks. Each line goes to the
// font's string drawing (TextFont.h).
//
// Texts arrive as UTF-8; splitting may rewrite them in place (older data files turn "#" into line
// breaks), so callers pass their own copy. sep is the line separation in pixels (negative: the
// font's height), wrap the wrap width (negative: none). Main thread only.
#pragma once

#include <cstdint>

#include "draw/TextFont.h"

// A text split into lines: the whole text as 32-bit character codes (owned), into which the line
// records point; splitting ends lines by writing 0 codes into it.
class TStringList {
 public:
  struct Line {
    Line* next;
    uint32_t* text;
    float x;             // sequence text: offset for the horizontal alignment
    float y;             // sequence text: top of the line
    float wordSpacing;   // sequence text: extra space per word gap (justified lines)
    float width;
    bool lastOfParagraph;
    int32_t words;
  };

  TStringList() = default;
  ~TStringList() { Clear(); }
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  void Clear();
  // Empties the list, rewrites "#" breaks of the older runtime in the text and decodes it into the
  // buffer (length codes and a 0); returns length. Never reads past the text's terminator.
  int Decode(char* text);
  Line* Add(uint32_t* text);

  Line* first = nullptr;
  Line* last = nullptr;
  int32_t count = 0;
  uint32_t* buffer = nullptr;
  int32_t length = 0;
};

namespace Graphics_Text {
extern int32_t fontid;      // the selected font (-1: the default font)
extern int32_t halign;      // 0 left, 1 centre, 2 right
extern int32_t valign;      // 0 top, 1 middle, 2 bottom
extern CTextFont* deffont;  // the built-in default font, made on first need (owned)
extern CTextFont* thefont;  // the font of the operation in progress
}  // namespace Graphics_Text

// Whether the game runs under the newer runtime (its default font is the embedded one and "#" is
// no line break); set at start-up by the layer that reads the data file's header.
extern bool (*g_pTextNewerRuntime)();

bool IsBreakableCharacter(uint32_t c);

CTextFont* MakeDefaultFont();
CTextFont* SetFont();
void GR_Text_Set_Font(int font);
int GR_Text_Get_Font();
void GR_Text_Set_HAlign(int h);
void GR_Text_Set_VAlign(int v);
int GR_Text_Get_HAlign();
int GR_Text_Get_VAlign();

// Splits with the current font's advances (Graphics_Text::thefont); a null text leaves the list.
void Split_TextBlock(char* text, int wrap, TStringList* list);
int GR_Text_Width(char* text, int sep, int wrap);
int GR_Text_Height(char* text, int sep, int wrap);
void GR_Text_Draw(float x, float y, char* text, int sep, int wrap);
void GR_Text_Draw_Color(float x, float y, char* text, int sep, int wrap, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha);
void GR_Text_Draw_Transformed(float x, float y, char* text, int sep, int wrap, float xscale, float yscale,
                              float angle);
void GR_Text_Draw_Transformed_Color(float x, float y, char* text, int sep, int wrap, float xscale, float yscale,
                                    float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

// Sequence text: align holds the horizontal alignment in its low byte (0 left, 1 centre, 2 right,
// 3 justify) and the vertical one in the next (0 top, 1 middle, 2 bottom). The outputs may be null.
void Split_TextBlock_IDEstyle(char* text, TStringList* list, float maxW, float maxH, int align, bool wrap,
                              float charSpacing, float lineSpacing, float paragraphSpacing, float* outWidth,
                              float* outHeight);
void GR_StringList_Draw_IDEstyle(TStringList* list, float x, float y, float charSpacing, float, float);

// Font -1, alignments 0, the drawing colour as it was when the game started, alpha 255.
void GR_Text_ResetToDefault();
// Records the drawing colour GR_Text_ResetToDefault returns to (called once the game is prepared).
void GR_Text_RememberDrawColour();
void FINALIZE_Graphics_Text();
