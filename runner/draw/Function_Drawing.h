// The drawing and colour built-ins: the drawing colour and alpha, colour arithmetic, clearing,
// reading pixels back, saving the screen as PNG, every 2D primitive, paths, circle precision,
// user-built primitives and the corner-id switch; with the compiled-code colour entries. Handlers
// convert their arguments and call the colour state and primitive layer (Colour.h, Primitives.h).
// Main thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class CInstance;

struct BuiltinRow;

// Registers the capture, colour and primitive rows of the graphics family, in their order, with
// draw_path's row (the paths' own, motion/Function_Path.h) in its place among them.
void InitDrawingFunctions(const BuiltinRow& drawPath);
// shader_enable_corner_id (registered after the sprite rows): sets g_MarkVerts.
void F_DrawEnableCornerID(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Sets the fourth byte of width x rows 4-byte pixels to 255 (nothing when width <= 0).
void SetImageALPHA(uint8_t* pixels, int width, int rows);
// Swaps the first and third byte of width x rows 4-byte pixels in place (nothing when width <= 0).
void ImageBGRAtoRGBA(uint8_t* pixels, int width, int rows);

// red + green * 256 + (blue << 16), with no clamping or masking.
int QZKQL_make_color_rgb(int red, int green, int blue);
int QZKQL_color_get_red(int64_t colour);
int QZKQL_color_get_green(int64_t colour);
int QZKQL_color_get_blue(int64_t colour);
