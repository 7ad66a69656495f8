// Surfaces: off-screen canvases game code creates by size, draws into and draws like images. Each
// is one render-target texture of the texture table, known to game code by an id that is never
// reused while its surface exists. This unit owns the surface table, creation, resizing and
// freeing, the application surface's id and size, the target stack that redirects drawing into a
// surface and back (17 entries, each remembering the viewport, the view or camera matrices, the
// sprite culling switch and the bound targets), drawing a surface, and reading a rectangle back.
//
// Refusals return false (or -1 for ids) and report through QZError where a message is given.
// Main thread only.
#pragma once

#include <cstdint>

class IBitmap;

struct RSurface {
  int32_t m_ID;
  int32_t m_Texture;  // texture-table index; -1 while the surface has no texture
  int32_t m_Width;    // the size the surface was created with (0 without a texture)
  int32_t m_Height;
};

// 0xFEEEDEAD (as int32) means there is no application surface.
constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
extern int32_t g_ApplicationSurface;
extern int g_ApplicationWidth;
extern int g_ApplicationHeight;
// A resize of the application surface asked for by game code, applied by the room drawing before
// the next frame.
extern bool g_NewApplicationSize;
extern int g_NewApplicationWidth;
extern int g_NewApplicationHeight;
// Whether new surfaces get a depth buffer (true at start).
extern bool g_createsurfacedepthbuffers;
// The surface bound as colour target 0 to 3; -1 where none is bound.
extern int32_t currenttargets[4];

constexpr int kSurfaceStackSize = 17;

// ---- Table and lifetime ----
// id < 0: a new surface with the next free id; id >= 0: the existing surface with that id gets a
// new texture (-1 when there is none). Returns the id, or -1 when the texture could not be made
// (the record is then removed).
int GR_Surface_Create(int width, int height, int id);
// The same with a texture format code (1 and 2 pick the two surface formats) and the special flag.
int GR_Surface_Create_Special(int width, int height, int id, int format);
bool GR_Surface_Exists(int id);
// The surface with that id, or null.
RSurface* GR_Surface_Get(int id);
// The application surface's id gives g_ApplicationWidth / g_ApplicationHeight; -1 when missing.
int GR_Surface_Get_Width(int id);
int GR_Surface_Get_Height(int id);
int GR_Surface_Get_Texture(int id);
// Re-makes the surface at a new size, keeping its id; refused (reported) while it is on the stack.
bool GR_Surface_Resize(int id, int width, int height);
// The application surface only when forced. A surface that is a current target is popped first.
void GR_Surface_Free(int id, bool force);
// Frees every surface (device reset and shutdown); the application surface id becomes none.
void GR_Surface_FreeAll();
// Frees the surface's texture, keeping its record; true when the surface existed.
bool GR_Texture_Free_Only(int id);
// Frees the surface's texture and returns its record (null when missing).
RSurface* _FreeSurfaceData(int id);
// True when the id is a current target or saved in any stack entry.
bool FindActiveSurface(int id);
// The number of surfaces in the table.
int GR_Surface_Count();

// ---- Target stack ----
// index 0-3; index 0 pushes an entry (17 at most). True on success.
bool QZKQL_surface_set_target_ext(int index, int id);
bool QZKQL_surface_set_target(int id);
bool QZKQL_surface_reset_target();
int QZKQL_surface_get_target();
int QZKQL_surface_get_target_ext(int index);
// The depth of the target stack.
int GR_Surface_StackDepth();

// ---- Drawing (nothing for a missing surface; angles in degrees, colours 0xBBGGRR) ----
void GR_Surface_DrawSimple(int id, float x, float y);
void GR_Surface_Draw(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
void GR_Surface_DrawStretched(int id, float x, float y, float w, float h, uint32_t colour, float alpha);
// Reports "Trying to use non-existing surface." and returns false for a missing surface.
bool QZKQL_draw_surface_part_ext(int id, float left, float top, float w, float h, float x, float y, float xscale,
                                 float yscale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int id, float left, float top, float w, float h, float x, float y, float xscale,
                            float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha);
void GR_Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float rleft,
                          float rtop, float rwidth, float rheight, uint32_t colour, float alpha);

// ---- Read-back ----
// A new 32-bit bitmap of w x h pixels (the caller deletes it), or null. The part outside the
// surface reads as transparent black (and is reported once on the debug console).
IBitmap* GR_Surface_Screenshot_Part(int id, int x, int y, int w, int h);
