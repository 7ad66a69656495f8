// The art particles without a sprite are drawn with: the data file's embedded shape images (found
// by name while it loads; null when absent) and the runner's own shape textures, a 64 x 64 white
// texture and the mouse cursor (made in the second start-up pass, freed at shut-down). Main thread
// only.
#pragma once

#include "particles/ParticleType.h"

struct QZTPageEntry;
struct Texture;

// Embedded "pt_shape_pixel" ... "pt_shape_snow", by shape number.
extern QZTPageEntry* g_ParticleImages[kParticleShapeCount];
// 0-13 the shapes, 14 the white texture (also g_pFlatTexture).
extern Texture* g_ParticleTextures[kParticleShapeCount + 1];
extern Texture* g_pFlatTexture;
// The cursor quad's texture (null: none).
extern Texture* g_MouseCursor;

void Part_SetupEmbeddedImages();
void Part_CreateTextures();
// Frees the 15 particle textures and the cursor.
void Part_FreeTextures();
