// The drawing and colour built-ins; see Function_Drawing.h. Coordinates, sizes and alpha are read
// as floats, colours and indices as 32-bit integers and passed on unmasked; arguments are read in
// ascending position unless a row says otherwise.
#include "draw/Function_Drawing.h"

#include <algorithm>

#include "core/BuiltinResult.h"
#include "core/Colour.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "draw/BuiltinRows.h"
#include "draw/Colour.h"
#include "draw/DrawFrame.h"
#include "draw/GraphicsHost.h"
#include "draw/Primitives.h"
#include "draw/WindowSettings.h"
#include "render/Graphics.h"
#include "render/ImageWriters.h"

namespace {

// Reads a colour as a 32-bit integer and keeps its bit pattern as unsigned, so -1 gives
// 0xFFFFFFFF; nothing is masked, so the top byte reaches the callee as the script wrote it.
uint32_t ColourArg(RValue* args, int index) { return static_cast<uint32_t>(QZGetInt32(args, index)); }

// ---- Colour state and arithmetic ----

void F_DrawSetColor(RValue&, CInstance*, CInstance*, int, RValue* args) { QZKQL_draw_set_colour(QZGetInt32(args, 0)); }
// Alpha is read as a float and passed on with no clamping here.
void F_DrawSetAlpha(RValue&, CInstance*, CInstance*, int, RValue* args) { QZKQL_draw_set_alpha(QZGetFloat(args, 0)); }
void F_DrawGetColor(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Only the low 24 bits are returned, dropping the top byte; a stored word of 0xFF0000FF gives
  // the script 255.
  Result_Real(result, GR_Draw_Get_Color() & 0xFFFFFFu);
}
void F_DrawGetAlpha(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, GR_Draw_Get_Alpha()); }

// Example: 255, 128, 0 gives 255 + 128 * 256 = 33023; components above 255 spill into the next
// byte, as traced at QZKQL_make_color_rgb.
void F_MakeColorRGB(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int r = QZGetInt32(args, 0), g = QZGetInt32(args, 1), b = QZGetInt32(args, 2);
  Result_Real(result, QZKQL_make_color_rgb(r, g, b));
}
void F_MakeColorHSV(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const float h = QZGetFloat(args, 0), s = QZGetFloat(args, 1), v = QZGetFloat(args, 2);
  // The three floats are packed into a THSV and then converted, with no clamping in this handler.
  THSV hsv = Color_HSV(h, s, v);
  Result_Real(result, Color_HSVToColor(hsv));
}
void F_ColorGetRed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The int32 argument widens to int64 with its sign kept; the mask still picks out the low byte,
  // so -1 gives 255.
  Result_Real(result, QZKQL_color_get_red(QZGetInt32(args, 0)));
}
void F_ColorGetGreen(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, QZKQL_color_get_green(QZGetInt32(args, 0)));
}
void F_ColorGetBlue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, QZKQL_color_get_blue(QZGetInt32(args, 0)));
}
void F_ColorGetHue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Each of the three HSV getters converts the whole colour and keeps one field, so asking for
  // hue, saturation and value converts the colour three times.
  Result_Real(result, Color_ColorToHSV(ColourArg(args, 0)).h);
}
void F_ColorGetSaturation(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, Color_ColorToHSV(ColourArg(args, 0)).s);
}
void F_ColorGetValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, Color_ColorToHSV(ColourArg(args, 0)).v);
}
void F_MergeColor(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Both colours are read before the amount, keeping the ascending order; the amount is passed on
  // as a float, unclamped.
  const uint32_t c1 = ColourArg(args, 0), c2 = ColourArg(args, 1);
  Result_Real(result, Color_Merge(c1, c2, QZGetFloat(args, 2)));
}

// ---- Clearing, reading back, saving ----

void F_DrawClear(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Draw_Clear(ColourArg(args, 0) | 0xFF000000u); }
void F_DrawClearAlpha(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Unlike draw_clear, which forces the top byte to 0xFF, the colour goes on unmasked and the
  // alpha comes separately as a float.
  const uint32_t colour = ColourArg(args, 0);
  GR_Draw_Clear_Alpha(colour, QZGetFloat(args, 1));
}

// The back buffer's pixel word under a room point of the view being drawn (0 when unreadable).
uint32_t PixelAt(RValue* args) {
  // The point is in room coordinates and is mapped through the view being drawn (Current_View) to
  // a back-buffer pixel before that pixel is read.
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Both start at 0 before the conversion writes them.
  int px = 0, py = 0;
  GR_Window_View_Convert_World(Current_View, x, y, &px, &py);
  return GR_D3D_GetPixel(px, py);
}
void F_DrawGetPixel(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Drops the top byte of the pixel word and leaves the 24-bit colour; draw_getpixel_ext below
  // returns the whole word.
  Result_Real(result, PixelAt(args) & 0xFFFFFFu);
}
void F_DrawGetPixelExt(RValue& result, CInstance*, CInstance*, int, RValue* args) { Result_Real(result, PixelAt(args)); }

// Grabs width x height window pixels at (x, y), makes them opaque and writes them as a PNG.
void SaveWindowRect(const char* file, int x, int y, int width, int height) {
  // w and h start at the requested size; GrabScreenRect reports the size it grabbed through them,
  // and the alpha pass and the PNG use those reported values.
  int w = width, h = height;
  // The size is passed before the position here, the reverse of this helper's own parameter order.
  uint32_t* pixels = Graphics::GrabScreenRect(width, height, x, y, &w, &h);
  // With no buffer nothing is written and nothing needs freeing.
  if (pixels == nullptr) return;
  // Every pixel's fourth byte becomes 255, so the PNG is opaque whatever alpha the back buffer
  // held.
  SetImageALPHA(reinterpret_cast<uint8_t*>(pixels), w, h);
  WritePNG32(file, pixels, w, h);
  // The grabbed buffer is released through MemoryManager::Free once the PNG is written.
  MemoryManager::Free(pixels);
}

void F_ScreenSave(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const char* file = QZGetString(args, 0);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The full-screen offset gives the drawn area's two corners; for corners (0, 0) and (1280, 720)
  // the saved image is 1280 x 720.
  Get_FullScreenOffset(&x1, &y1, &x2, &y2);
  // A zero or inverted width or height writes no file.
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  SaveWindowRect(file, x1, y1, x2 - x1, y2 - y1);
}

// The rectangle is cut to the window; an empty rectangle writes nothing (no buffer of a negative
// or oversized size is ever asked for).
void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const char* file = QZGetString(args, 0);
  int x = QZGetInt32(args, 1), y = QZGetInt32(args, 2);
  // Width and height are held as 64-bit so that adding a negative x, or subtracting x from the
  // window width, cannot overflow a 32-bit int.
  int64_t w = QZGetInt32(args, 3), h = QZGetInt32(args, 4);
  // A negative x removes the part left of the window from the width: x = -10 with w = 100 becomes
  // x = 0 and w = 90.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  // The width is then cut at the window's right edge: in a 640-wide window, x = 600 with w = 100
  // gives w = 40, and an x of 640 or more gives w of 0 or less.
  w = std::min<int64_t>(w, static_cast<int64_t>(GR_Window_Get_Width()) - x);
  h = std::min<int64_t>(h, static_cast<int64_t>(GR_Window_Get_Height()) - y);
  // Past this test w and h lie between 1 and the window's size, so the narrowing to int below
  // keeps their value.
  if (w < 1 || h < 1) return;
  SaveWindowRect(file, x, y, static_cast<int>(w), static_cast<int>(h));
}

// ---- Primitives ----

struct Corners {
  // Two corner points, the first four arguments of most primitives here.
  float x1, y1, x2, y2;
};
Corners CornersArg(RValue* args) {
  // The braced list reads arguments 0 to 3 left to right, an order C++ guarantees for
  // list-initialisation.
  return {QZGetFloat(args, 0), QZGetFloat(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3)};
}

void F_DrawPoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0);
  QZKQL_draw_point(x, QZGetFloat(args, 1));
}
void F_DrawPointExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  QZKQL_draw_point_ext(x, y, ColourArg(args, 2));
}
void F_DrawLine(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  GR_Draw_Line(c.x1, c.y1, c.x2, c.y2);
}
void F_DrawLineWidth(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  // The width is argument 4, read after the corners.
  GR_Draw_Line_Width(c.x1, c.y1, c.x2, c.y2, QZGetFloat(args, 4));
}
void F_DrawLineExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  // The two colours are arguments 4 and 5, read after the corners.
  const uint32_t c1 = ColourArg(args, 4), c2 = ColourArg(args, 5);
  GR_Draw_Line_Ext(c.x1, c.y1, c.x2, c.y2, c1, c2);
}
void F_DrawLineWidthExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  const float w = QZGetFloat(args, 4);
  const uint32_t c1 = ColourArg(args, 5), c2 = ColourArg(args, 6);
  GR_Draw_Line_Width_Ext(c.x1, c.y1, c.x2, c.y2, w, c1, c2);
}
void F_DrawRectangle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  // The outline flag is read with the bool reader, unlike draw_triangle's test of a float above 0.
  QZKQL_draw_rectangle(c.x1, c.y1, c.x2, c.y2, QZGetBool(args, 4));
}
void F_DrawRectangleExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  const uint32_t c1 = ColourArg(args, 4), c2 = ColourArg(args, 5), c3 = ColourArg(args, 6), c4 = ColourArg(args, 7);
  GR_Draw_Rectangle_Ext(c.x1, c.y1, c.x2, c.y2, c1, c2, c3, c4, QZGetBool(args, 8));
}
void F_DrawRoundRect(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  // Both radii are fixed at 10 in this form; draw_roundrect_ext takes them from arguments 4 and 5.
  GR_Draw_RoundRect(c.x1, c.y1, c.x2, c.y2, 10, 10, QZGetBool(args, 4));
}
// The radii are read before the corners; the outline flag is a float, true above 0.
void F_DrawRoundRect_EXT(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float rx = QZGetFloat(args, 4), ry = QZGetFloat(args, 5);
  const Corners c = CornersArg(args);
  GR_Draw_RoundRect(c.x1, c.y1, c.x2, c.y2, rx, ry, QZGetFloat(args, 6) > 0);
}
void F_DrawRoundRectColour(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  const uint32_t c1 = ColourArg(args, 4), c2 = ColourArg(args, 5);
  // Same fixed radii of 10 as draw_roundrect; the colours are arguments 4 and 5 and the flag is
  // argument 6, read with the bool reader.
  GR_Draw_RoundRect_Ext(c.x1, c.y1, c.x2, c.y2, 10, 10, c1, c2, QZGetBool(args, 6));
}
void F_DrawRoundRectColour_EXT(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // As in draw_roundrect_ext, the radii (arguments 4 and 5) are read before the corners; the
  // colours follow at 6 and 7 and the flag at 8, read with the bool reader.
  const float rx = QZGetFloat(args, 4), ry = QZGetFloat(args, 5);
  const Corners c = CornersArg(args);
  const uint32_t c1 = ColourArg(args, 6), c2 = ColourArg(args, 7);
  GR_Draw_RoundRect_Ext(c.x1, c.y1, c.x2, c.y2, rx, ry, c1, c2, QZGetBool(args, 8));
}
// The outline flag is a float, true above 0 (so 0.3 outlines, unlike the bool flags).
void F_DrawTriangle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  const float x3 = QZGetFloat(args, 4), y3 = QZGetFloat(args, 5);
  GR_Draw_Triangle(c.x1, c.y1, c.x2, c.y2, x3, y3, QZGetFloat(args, 6) > 0);
}
void F_DrawTriangleExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  const float x3 = QZGetFloat(args, 4), y3 = QZGetFloat(args, 5);
  const uint32_t c1 = ColourArg(args, 6), c2 = ColourArg(args, 7), c3 = ColourArg(args, 8);
  // Here the flag is argument 9 and read with the bool reader, unlike draw_triangle's test of a
  // float above 0.
  GR_Draw_Triangle_Ext(c.x1, c.y1, c.x2, c.y2, x3, y3, c1, c2, c3, QZGetBool(args, 9));
}
void F_DrawCircle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), r = QZGetFloat(args, 2);
  // Centre, radius, then the outline flag at argument 3; the colour form puts two colours at 3 and
  // 4 and moves the flag to 5.
  GR_Draw_Circle(x, y, r, QZGetBool(args, 3));
}
void F_DrawCircleExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), r = QZGetFloat(args, 2);
  const uint32_t c1 = ColourArg(args, 3), c2 = ColourArg(args, 4);
  GR_Draw_Circle_Ext(x, y, r, c1, c2, QZGetBool(args, 5));
}
void F_DrawEllipse(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  GR_Draw_Ellipse(c.x1, c.y1, c.x2, c.y2, QZGetBool(args, 4));
}
void F_DrawEllipseExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  const uint32_t c1 = ColourArg(args, 4), c2 = ColourArg(args, 5);
  GR_Draw_Ellipse_Ext(c.x1, c.y1, c.x2, c.y2, c1, c2, QZGetBool(args, 6));
}
void F_DrawArrow(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  // Argument 4 is read as a float and passed as the arrow's last parameter.
  GR_Draw_Arrow(c.x1, c.y1, c.x2, c.y2, QZGetFloat(args, 4));
}
void F_DrawButton(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  GR_Draw_Button(c.x1, c.y1, c.x2, c.y2, QZGetBool(args, 4));
}
// The middle colour is the even merge of the two ends.
void F_DrawHealthbar(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const Corners c = CornersArg(args);
  const float amount = QZGetFloat(args, 4);
  const uint32_t back = ColourArg(args, 5), min = ColourArg(args, 6), max = ColourArg(args, 7);
  // Eleven arguments in all: corners, amount, three colours, an integer direction and two bool
  // switches; the call passes four colours, with the merged middle one between min and max.
  const int direction = QZGetInt32(args, 8);
  const bool showBack = QZGetBool(args, 9), showBorder = QZGetBool(args, 10);
  GR_Draw_Healthbar(c.x1, c.y1, c.x2, c.y2, amount, back, min, Color_Merge(min, max, 0.5f), max, direction, showBack,
                    showBorder);
}
void F_DrawGetCirclePrecision(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Draw_Get_Circle_Precision());
}
void F_DrawSetCirclePrecision(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The precision is read as an integer and passed on with no range check here.
  GR_Draw_Circle_Precision(QZGetInt32(args, 0));
}

// ---- User-built primitives ----

void F_DrawPrimitiveBegin(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The plain form passes -1 in the slot that draw_primitive_begin_texture fills from argument 1
  // with QZGetPtrOrInt.
  GR_Draw_Primitive_Begin(QZGetInt32(args, 0), -1);
}
void F_DrawPrimitiveBeginTexture(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int kind = QZGetInt32(args, 0);
  GR_Draw_Primitive_Begin(kind, QZGetPtrOrInt(args, 1));
}
void F_DrawPrimitiveEnd(RValue&, CInstance*, CInstance*, int, RValue*) { GR_Draw_Primitive_End(); }
void F_DrawVertex(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0);
  GR_Draw_Vertex(x, QZGetFloat(args, 1));
}
void F_DrawVertexColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  const uint32_t c = ColourArg(args, 2);
  // Colour and alpha are given per vertex, the alpha as a float at argument 3.
  GR_Draw_Vertex_Color(x, y, c, QZGetFloat(args, 3));
}
void F_DrawVertexTexture(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), u = QZGetFloat(args, 2);
  // Arguments 2 and 3 follow the position and are passed as floats with no range check here.
  GR_Draw_Vertex_Texture(x, y, u, QZGetFloat(args, 3));
}
void F_DrawVertexTextureColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), u = QZGetFloat(args, 2), v = QZGetFloat(args, 3);
  const uint32_t c = ColourArg(args, 4);
  // Position, then two floats, then the colour at argument 4 and the alpha at argument 5.
  GR_Draw_Vertex_Texture_Color(x, y, u, v, c, QZGetFloat(args, 5));
}

// In registration order; a colour name's twin follows it with the same handler.
const BuiltinRow kDrawingRows[] = {
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
    {"draw_set_color", F_DrawSetColor, 1},
    {"draw_set_colour", F_DrawSetColor, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColor, 0},
    {"draw_get_colour", F_DrawGetColor, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color_rgb", F_MakeColorRGB, 3},
    {"make_colour_rgb", F_MakeColorRGB, 3},
    {"make_color_hsv", F_MakeColorHSV, 3},
    {"make_colour_hsv", F_MakeColorHSV, 3},
    {"color_get_red", F_ColorGetRed, 1},
    {"colour_get_red", F_ColorGetRed, 1},
    {"color_get_green", F_ColorGetGreen, 1},
    {"colour_get_green", F_ColorGetGreen, 1},
    {"color_get_blue", F_ColorGetBlue, 1},
    {"colour_get_blue", F_ColorGetBlue, 1},
    {"color_get_hue", F_ColorGetHue, 1},
    {"colour_get_hue", F_ColorGetHue, 1},
    {"color_get_saturation", F_ColorGetSaturation, 1},
    {"colour_get_saturation", F_ColorGetSaturation, 1},
    {"color_get_value", F_ColorGetValue, 1},
    {"colour_get_value", F_ColorGetValue, 1},
    {"merge_color", F_MergeColor, 3},
    {"merge_colour", F_MergeColor, 3},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRect_EXT, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
};
// After draw_path, whose handler the caller gives.
const BuiltinRow kDrawingRowsAfterPath[] = {
    {"draw_point_color", F_DrawPointExt, 3},
    {"draw_point_colour", F_DrawPointExt, 3},
    {"draw_line_color", F_DrawLineExt, 6},
    {"draw_line_colour", F_DrawLineExt, 6},
    {"draw_line_width_color", F_DrawLineWidthExt, 7},
    {"draw_line_width_colour", F_DrawLineWidthExt, 7},
    {"draw_rectangle_color", F_DrawRectangleExt, 9},
    {"draw_rectangle_colour", F_DrawRectangleExt, 9},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color_ext", F_DrawRoundRectColour_EXT, 9},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColour_EXT, 9},
    {"draw_triangle_color", F_DrawTriangleExt, 10},
    {"draw_triangle_colour", F_DrawTriangleExt, 10},
    {"draw_circle_color", F_DrawCircleExt, 6},
    {"draw_circle_colour", F_DrawCircleExt, 6},
    {"draw_ellipse_color", F_DrawEllipseExt, 7},
    {"draw_ellipse_colour", F_DrawEllipseExt, 7},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColor, 4},
    {"draw_vertex_colour", F_DrawVertexColor, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColor, 6},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColor, 6},
};

}  // namespace

// draw_path is added by hand between the two row arrays so its name keeps its place in the
// family's order; its row's name, handler and argument count are used as given.
void InitDrawingFunctions(const BuiltinRow& drawPath) {
  Builtin_AddRows(kDrawingRows);
  Function_Add(drawPath.name, drawPath.handler, drawPath.argc, true);
  Builtin_AddRows(kDrawingRowsAfterPath);
}

// Stored as a bool from argument 0.
void F_DrawEnableCornerID(RValue&, CInstance*, CInstance*, int, RValue* args) { g_MarkVerts = QZGetBool(args, 0); }

void SetImageALPHA(uint8_t* pixels, int width, int rows) {
  // Zero or negative sizes return at once, so no negative value reaches the size_t conversion.
  if (width <= 0 || rows <= 0) return;
  // The product is taken in size_t, so a large width times rows cannot overflow an int.
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(rows);
  // Example: 2 x 3 is 6 pixels, and bytes 3, 7, ..., 23 become 255; the buffer must hold at least
  // 4 * width * rows bytes.
  for (size_t i = 0; i < n; ++i) pixels[i * 4 + 3] = 255;
}

void ImageBGRAtoRGBA(uint8_t* pixels, int width, int rows) {
  if (width <= 0 || rows <= 0) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(rows);
  // Bytes 0 and 2 of each pixel trade places, turning B, G, R, A order into R, G, B, A; running it
  // twice gives back the input.
  for (size_t i = 0; i < n; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

// Example: red 300 with green and blue 0 gives 300, which color_get_red reads as 44 and
// color_get_green as 1, since nothing is masked.
int QZKQL_make_color_rgb(int red, int green, int blue) {
  // Unsigned arithmetic: the sum wraps as a 32-bit integer instead of overflowing.
  return static_cast<int>(static_cast<uint32_t>(red) + static_cast<uint32_t>(green) * 256u +
                          (static_cast<uint32_t>(blue) << 16));
}
// Example: 33023 gives red 255, green 128 and blue 0; the mask keeps each result between 0 and
// 255, even for a negative colour.
int QZKQL_color_get_red(int64_t colour) { return static_cast<int>(colour & 0xFF); }
int QZKQL_color_get_green(int64_t colour) { return static_cast<int>((colour >> 8) & 0xFF); }
int QZKQL_color_get_blue(int64_t colour) { return static_cast<int>((colour >> 16) & 0xFF); }
