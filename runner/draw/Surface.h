// Surfaces: off-screen canvases, each one render-target texture of the texture table, known to
// game code by an id. Only what the drawing core needs so far is here: the record, the lookup,
// freeing every surface, the bound targets and the application surface id. There are no surfaces
// yet, so the lookup finds nothing and freeing all leaves only the application id reset.
// Main thread only.
#pragma once

#include <cstdint>

struct RSurface {
  int32_t m_ID;
  int32_t m_Texture;  // texture-table index; -1 while the surface has no texture
  int32_t m_Width;    // the size the surface was created with
  int32_t m_Height;
};

// 0xFEEEDEAD (as int32) means there is no application surface.
constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
extern int32_t g_ApplicationSurface;
// The surface bound as colour target 0 to 3; -1 where none is bound.
extern int32_t currenttargets[4];

// The surface with that id, or null.
RSurface* GR_Surface_Get(int id);
// Frees every surface (device reset and shutdown); the application surface id becomes none.
void GR_Surface_FreeAll();
