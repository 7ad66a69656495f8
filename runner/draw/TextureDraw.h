// Texture-page drawing: the quad drawers that sprites, backgrounds, surfaces, fonts and particles
// call. Each writes finished vertices of the 24-byte format straight into the vertex batch (two
// triangles per quad, z = GR_Depth). Page-entry variants take a QZTPageEntry, whole-texture
// variants a texture-table index. Angles are radians; positive angles turn counter-clockwise on
// screen. Colours are 0xBBGGRR with a 0-1 alpha. Every drawer returns false and draws nothing for
// a null entry, an index out of range or a free slot. Main thread only.
#pragma once

#include <cstdint>

struct QZTPageEntry;
struct Texture;

// From now on the corners of every quad drawn here are mapped by the 2D transform
// (a, b, c, d, tx, ty): x' = a x + c y + tx, y' = b x + d y + ty; null ends it. The world matrix is
// left alone, so quads drawn under different transforms still share one batch (a change of the
// world matrix ends the batch).
void GR_Texture_SetQuadTransform(const float* transform);

bool GR_Texture_Draw_Simple(QZTPageEntry* entry, float x, float y);
bool GR_Texture_Draw_Simple(int index, float x, float y);
// Corners in the order top-left, top-right, bottom-right, bottom-left; no trimming.
bool GR_Texture_Draw_Pos(QZTPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha);
bool GR_Texture_Draw_Stretched(int index, float x, float y, float w, float h, uint32_t colour, float alpha);
bool GR_Texture_Draw(QZTPageEntry* entry, float ox, float oy, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw(int index, float ox, float oy, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha);
// The rectangle (left, top, width, height) is in frame pixels; only its visible part is drawn.
bool GR_Texture_Draw_Part(QZTPageEntry* entry, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw_Part(int index, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw_Part_Color(QZTPageEntry* entry, float left, float top, float width, float height, float x,
                                float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float alpha);
bool GR_Texture_Draw_Part_Color(int index, float left, float top, float width, float height, float x, float y,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);
// Tiles over the current view's extents (page entry; the region is ignored) or over the region
// (index).
bool GR_Texture_Draw_Tiled(QZTPageEntry* entry, float ox, float oy, float x, float y, float xscale, float yscale,
                           bool htiled, bool vtiled, float rleft, float rtop, float rwidth, float rheight,
                           uint32_t colour, float alpha);
bool GR_Texture_Draw_Tiled(int index, float ox, float oy, float x, float y, float xscale, float yscale, bool htiled,
                           bool vtiled, float rleft, float rtop, float rwidth, float rheight, uint32_t colour,
                           float alpha);
// A quad with explicit corners, texture coordinates and colour words (surface copies).
void DrawIt_Color(Texture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  float uMin, float vMin, float uMax, float vMax, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
