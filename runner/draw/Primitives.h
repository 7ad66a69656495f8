// 2D primitives: points, thin and wide lines, triangles, rectangles, circles and ellipses at a
// chosen precision, rounded rectangles, user-built primitives, arrows, buttons and health bars.
// Each writes finished vertices into the vertex batch with the solid white texture (only vertex
// colours show); user-built primitives may name a texture. Coordinates are floats; colours are
// 0xBBGGRR and take the drawing alpha unless an alpha is given. Main thread only.
#pragma once

#include <cstdint>

// Coordinate-fix scale: primitives add 0.01 x scale to their coordinates, filled rectangles 1 x
// scale to their far corner. Nothing changes it.
extern float g_CoordFixScaleX, g_CoordFixScaleY;
// Circle precision: segments of a full circle (a multiple of 4, 4 to 64) and its tables.
extern int32_t g_circle_steps;
extern float g_circle_cos[68], g_circle_sin[68];
// The user-built primitive under construction.
constexpr int kMaxPrimVertices = 1001;
extern int32_t g_NumPrims;
extern int32_t g_PrimType;
extern int32_t g_PrimTexture;

void INITIALIZE_Graphics_Draw();

void QZKQL_draw_point(float x, float y);
void QZKQL_draw_point_ext(float x, float y, uint32_t c);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_Line_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
// Wide lines draw nothing when the ends coincide.
void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float w);
void GR_Draw_Line_Width_Ext(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_Triangle_Ext(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                          uint32_t c3, bool outline);
void QZKQL_draw_rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Rectangle_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                           bool outline);
void GR_Draw_Circle_Precision(int n);
int GR_Draw_Get_Circle_Precision();
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_Circle_Ext(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Ellipse_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRect_Ext(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                           bool outline);

// User-built primitives: kind 1-6 (ePrimType); texture is a texture handle (TextureTable.h). An
// illegal handle reports "Illegal texture supplied." and leaves the construction untextured.
// Vertices beyond 1001 are dropped; End hands every stored vertex to the batch in one allocation.
void GR_Draw_Primitive_Begin(int kind, int64_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_Vertex_Color(float x, float y, uint32_t c, float alpha);
void GR_Draw_Vertex_Texture(float x, float y, float u, float v);
void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, uint32_t c, float alpha);
void GR_Draw_Primitive_End();

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t min, uint32_t mid,
                       uint32_t max, int direction, bool showback, bool showborder);
