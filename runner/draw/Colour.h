// The drawing colour and alpha, colour words and their conversions, the corner colours of quads,
// and clearing the current target.
//
// Colour: 0xBBGGRR (red in the low byte), as script code writes colours; only the low 24 bits
// count. Alpha: a float 0..1, stored as a byte 0..255. Colour word: 0xAABBGGRR, the vertex colour
// (bytes R, G, B, A in memory). Main thread only.
#pragma once

#include <cstdint>

// The drawing colour as a colour word; its top byte follows Draw_Alpha.
extern uint32_t Draw_Color;
// The drawing alpha as a byte.
extern int32_t Draw_Alpha;
// Corner identification: quad corner colours carry their corner in the low bits of red and blue.
extern bool g_MarkVerts;

void QZKQL_draw_set_colour(int colour);
void QZKQL_draw_set_alpha(float alpha);
void GR_Draw_Set_Color3(int a, int b, int c);
void GR_Draw_Set_Color4(int a, int b, int c, float alpha);
uint32_t GR_Draw_Get_Color();
uint32_t GR_Draw_Get_D3DColor();
uint32_t GR_Draw_Get_Color_Red();
uint32_t GR_Draw_Get_Color_Green();
uint32_t GR_Draw_Get_Color_Blue();
float GR_Draw_Get_Alpha();
uint32_t GR_Draw_Create_Color(int r, int g, int b);
// alpha limited to 0..1, times 255, truncated (NaN gives 0).
uint32_t ConvertAlpha(float alpha);
uint32_t GR_Color_To_D3DColor(uint32_t colour, uint32_t alpha);
uint32_t GR_D3DColor_Change_Alpha(uint32_t word, uint32_t alpha);
uint32_t GR_D3DColor_To_Color(uint32_t word);
// The first argument lands in bits 16-23 (read as blue by the vertex colour).
uint32_t GR_RGBA_To_D3DColor(int a, int b, int c, uint32_t alpha);
// Per colour byte c2 x t + c1 x (1 - t), rounded to nearest (ties to even); top byte 0.
uint32_t GR_Color_Merge(uint32_t c1, uint32_t c2, float t);

namespace Graphics {
// Four corner colour words for a quad (top-left, top-right, bottom-right, bottom-left); valid until
// the next call. White's words are cached per alpha.
const uint32_t* GetColourArray(uint32_t colour, float alpha);
}  // namespace Graphics

// Clears the current target (colour word, depth 1, stencil 0), submitting the batch first.
void GR_Draw_Clear(uint32_t word);
void GR_Draw_Clear_Alpha(uint32_t colour, float alpha);
