// The text built-ins; see Function_Text.h.
#include "draw/Function_Text.h"

#include "core/BuiltinResult.h"
#include "core/DrawEntries.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"
#include "draw/BuiltinRows.h"
#include "draw/GraphicsText.h"

namespace {

// The starting capacity that TextArg hands to GetTextFromArg, which passes both the buffer and its
// capacity by address to STRING_RValue.
constexpr int kTextBuffer = 1024;

// Argument 2 of every drawing built-in as a new text (freed by the caller).
char* TextArg(RValue* args) {
  char* text = nullptr;
  // GetTextFromArg always assigns *out at its end, so the null start never reaches the caller.
  GetTextFromArg(&args[2], kTextBuffer, &text);
  return text;
}

// Measuring works on a copy, since splitting may rewrite the text.
template <typename Measure>
void MeasureArg(RValue& result, RValue* args, Measure measure) {
  // The copy is freed before the result is stored, so measure must not keep the pointer it is
  // given.
  char* text = QZStrDup(QZGetString(args, 0));
  const int value = measure(text);
  MemoryManager::Free(text);
  Result_Real(result, value);
}

// Getters report the text layer's current setting as a real. Setters truncate argument 0 to a
// 32-bit int and leave result as the caller left it.
void F_DrawGetFont(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, GR_Text_Get_Font()); }
void F_DrawSetFont(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Text_Set_Font(QZGetInt32(args, 0)); }
void F_DrawGetHAlign(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Text_Get_HAlign());
}
void F_DrawSetHAlign(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Text_Set_HAlign(QZGetInt32(args, 0)); }
void F_DrawGetVAlign(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Text_Get_VAlign());
}
void F_DrawSetVAlign(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Text_Set_VAlign(QZGetInt32(args, 0)); }

void F_StringWidth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Separation and width of -1 are the same values draw_text passes. The _ext forms read them from
  // arguments 1 and 2 instead.
  MeasureArg(result, args, [](char* t) { return GR_Text_Width(t, -1, -1); });
}
void F_StringHeight(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  MeasureArg(result, args, [](char* t) { return GR_Text_Height(t, -1, -1); });
}
void F_StringWidthExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The lambda captures the args pointer, so arguments 1 and 2 are read inside measure, after
  // argument 0 has been copied.
  MeasureArg(result, args, [args](char* t) { return GR_Text_Width(t, QZGetInt32(args, 1), QZGetInt32(args, 2)); });
}
void F_StringHeightExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  MeasureArg(result, args, [args](char* t) { return GR_Text_Height(t, QZGetInt32(args, 1), QZGetInt32(args, 2)); });
}

// Each drawing handler converts the text first, then reads the other arguments in ascending
// position, calls the text layer once and frees the text.
void F_DrawText(RValue&, CInstance*, CInstance*, int, RValue* args) {
  char* text = TextArg(args);
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // The plain form passes -1 for separation and width, like string_width does.
  GR_Text_Draw(x, y, text, -1, -1);
  MemoryManager::Free(text);
}

void F_DrawTextExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  char* text = TextArg(args);
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Separation and width follow the text at 3 and 4, giving the row count of 5.
  const int sep = QZGetInt32(args, 3), w = QZGetInt32(args, 4);
  GR_Text_Draw(x, y, text, sep, w);
  MemoryManager::Free(text);
}

void F_DrawTextTransformed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  char* text = TextArg(args);
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Scale and angle sit at 3 to 5, right after the text, giving 6 arguments.
  const float xs = QZGetFloat(args, 3), ys = QZGetFloat(args, 4), angle = QZGetFloat(args, 5);
  GR_Text_Draw_Transformed(x, y, text, -1, -1, xs, ys, angle);
  MemoryManager::Free(text);
}

void F_DrawTextExtTransformed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  char* text = TextArg(args);
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  const int sep = QZGetInt32(args, 3), w = QZGetInt32(args, 4);
  // The ext layout pushes the transform two places later than in draw_text_transformed (5 to 7),
  // giving 8 arguments.
  const float xs = QZGetFloat(args, 5), ys = QZGetFloat(args, 6), angle = QZGetFloat(args, 7);
  GR_Text_Draw_Transformed(x, y, text, sep, w, xs, ys, angle);
  MemoryManager::Free(text);
}

// The four corner colours and alpha from argument `at` on.
struct Corners {
  // Colours are reinterpreted from int32, so an argument of -1 becomes 0xFFFFFFFF.
  uint32_t c1, c2, c3, c4;
  float alpha;
};
// Reads five consecutive arguments, at to at + 4. For draw_text_color at is 3, so 3 to 7 are read,
// matching its row count of 8.
Corners CornersArg(RValue* args, int at) {
  Corners c;
  c.c1 = static_cast<uint32_t>(QZGetInt32(args, at));
  c.c2 = static_cast<uint32_t>(QZGetInt32(args, at + 1));
  c.c3 = static_cast<uint32_t>(QZGetInt32(args, at + 2));
  c.c4 = static_cast<uint32_t>(QZGetInt32(args, at + 3));
  c.alpha = QZGetFloat(args, at + 4);
  return c;
}

void F_DrawTextColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
  char* text = TextArg(args);
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Colours at 3 to 7 directly follow the text.
  const Corners c = CornersArg(args, 3);
  GR_Text_Draw_Color(x, y, text, -1, -1, c.c1, c.c2, c.c3, c.c4, c.alpha);
  MemoryManager::Free(text);
}

void F_DrawTextTransformedColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
  char* text = TextArg(args);
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  const float xs = QZGetFloat(args, 3), ys = QZGetFloat(args, 4), angle = QZGetFloat(args, 5);
  // Colours follow the transform at 6 to 10, for 11 arguments.
  const Corners c = CornersArg(args, 6);
  GR_Text_Draw_Transformed_Color(x, y, text, -1, -1, xs, ys, angle, c.c1, c.c2, c.c3, c.c4, c.alpha);
  MemoryManager::Free(text);
}

void F_DrawTextExtColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
  char* text = TextArg(args);
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  const int sep = QZGetInt32(args, 3), w = QZGetInt32(args, 4);
  // Colours follow separation and width at 5 to 9, for 10 arguments.
  const Corners c = CornersArg(args, 5);
  GR_Text_Draw_Color(x, y, text, sep, w, c.c1, c.c2, c.c3, c.c4, c.alpha);
  MemoryManager::Free(text);
}

void F_DrawTextExtTransformedColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
  char* text = TextArg(args);
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  const int sep = QZGetInt32(args, 3), w = QZGetInt32(args, 4);
  const float xs = QZGetFloat(args, 5), ys = QZGetFloat(args, 6), angle = QZGetFloat(args, 7);
  // Colours at 8 to 12 come after both separation/width and the transform, for 13 arguments.
  const Corners c = CornersArg(args, 8);
  GR_Text_Draw_Transformed_Color(x, y, text, sep, w, xs, ys, angle, c.c1, c.c2, c.c3, c.c4, c.alpha);
  MemoryManager::Free(text);
}

// In registration order; a colour name's twin follows it with the same handler.
const BuiltinRow kTextRows[] = {
    {"draw_get_font", F_DrawGetFont, 0},
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_get_halign", F_DrawGetHAlign, 0},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_get_valign", F_DrawGetVAlign, 0},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColor, 8},
    {"draw_text_colour", F_DrawTextColor, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColor, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColor, 11},
    {"draw_text_ext_color", F_DrawTextExtColor, 10},
    {"draw_text_ext_colour", F_DrawTextExtColor, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColor, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColor, 13},
};

// Compiled-code entries draw a copy of their text.
template <typename Draw>
void DrawCopy(const char* text, Draw draw) {
  // The entries receive const char* while the text layer takes char*, so they draw a private copy
  // that is freed once draw returns.
  char* copy = QZStrDup(text);
  draw(copy);
  MemoryManager::Free(copy);
}

}  // namespace

// Capacity is at least 1 so that buffer[0] can be written; a size of 0 allocates 1 byte.
void GetTextFromArg(const RValue* value, int size, char** out) {
  int capacity = size > 0 ? size : 1;
  char* buffer = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
  // Starts as an empty string in case the conversion appends nothing.
  buffer[0] = 0;
  char* cursor = buffer;
  // STRING_RValue writes at cursor and may replace buffer and capacity, which is why all three are
  // passed by address.
  STRING_RValue(&cursor, &buffer, &capacity, value);
  // cursor and buffer must both describe the final block. The realloc that follows trims it to
  // length + 1 so the terminator keeps its byte.
  const size_t length = static_cast<size_t>(cursor - buffer);
  *out = static_cast<char*>(MemoryManager::ReAlloc(buffer, length + 1, __FILE__, __LINE__, false));
}

void InitTextFunctions() {
  // Builtin_AddRows receives kTextRows in array order, colour twins included.
  Builtin_AddRows(kTextRows);
}

void QZKQL_draw_text(float x, float y, const char* text) {
  DrawCopy(text, [&](char* t) { GR_Text_Draw(x, y, t, -1, -1); });
}

void QZKQL_draw_text_transformed(float x, float y, const char* text, float xscale, float yscale, float angle) {
  DrawCopy(text, [&](char* t) { GR_Text_Draw_Transformed(x, y, t, -1, -1, xscale, yscale, angle); });
}

// The compiled entries pass the colours exactly as received, without the unsigned cast the
// built-in handlers apply.
void QZKQL_draw_text_color(float x, float y, const char* text, int c1, int c2, int c3, int c4, float alpha) {
  DrawCopy(text, [&](char* t) { GR_Text_Draw_Color(x, y, t, -1, -1, c1, c2, c3, c4, alpha); });
}

void QZKQL_draw_text_transformed_color(float x, float y, const char* text, float xscale, float yscale, float angle,
                                       int c1, int c2, int c3, int c4, float alpha) {
  DrawCopy(text, [&](char* t) {
    GR_Text_Draw_Transformed_Color(x, y, t, -1, -1, xscale, yscale, angle, c1, c2, c3, c4, alpha);
  });
}

// Unlike QZKQL_draw_text_color, this entry forwards separation and width instead of -1.
void QZKQL_draw_text_ext_color(float x, float y, const char* text, int sep, int w, int c1, int c2, int c3, int c4,
                               float alpha) {
  DrawCopy(text, [&](char* t) { GR_Text_Draw_Color(x, y, t, sep, w, c1, c2, c3, c4, alpha); });
}

void QZKQL_draw_text_ext_transformed_color(float x, float y, const char* text, int sep, int w, float xscale,
                                          float yscale, float angle, int c1, int c2, int c3, int c4, float alpha) {
  DrawCopy(text, [&](char* t) {
    GR_Text_Draw_Transformed_Color(x, y, t, sep, w, xscale, yscale, angle, c1, c2, c3, c4, alpha);
  });
}

// No text is involved, so no copy is made.
void QZKQL_draw_set_font(int font) { GR_Text_Set_Font(font); }

namespace {
// Compiled game code reaches the entry through core's table of drawing entries.
[[maybe_unused]] const bool g_drawSetFontSet = (g_QZDrawEntries.drawSetFont = QZKQL_draw_set_font, true);
}  // namespace
void QZKQL_draw_set_halign(int halign) { GR_Text_Set_HAlign(halign); }
void QZKQL_draw_set_valign(int valign) { GR_Text_Set_VAlign(valign); }
