// The particle shape art; see ParticleShapes.h.
#include "particles/ParticleShapes.h"

#include <cstring>

#include "draw/EmbeddedImages.h"
#include "render/Graphics.h"
#include "render/RomDisk.h"
#include "render/Texture.h"

QZTPageEntry* g_ParticleImages[kParticleShapeCount] = {};
Texture* g_ParticleTextures[kParticleShapeCount + 1] = {};
Texture* g_pFlatTexture = nullptr;
Texture* g_MouseCursor = nullptr;

namespace {

constexpr const char* kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel",  "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

// The white texture in the texture loader's raw layout: "RAW ", width, height, format 0 (32-bit
// little-endian), then 64 x 64 RGBA bytes of 255. The texture reads these bytes when first used,
// so they live as long as the process.
constexpr int kFlatSide = 64;
constexpr uint32_t kFlatSize = 16 + kFlatSide * kFlatSide * 4;
uint8_t g_FlatImage[kFlatSize];

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void Part_SetupEmbeddedImages() {
  for (int i = 0; i < kParticleShapeCount; ++i) g_ParticleImages[i] = EmbeddedImage_Find(kShapeNames[i], false);
}

void Part_CreateTextures() {
  Part_FreeTextures();
  for (int i = 0; i < kParticleShapeCount; ++i) g_ParticleTextures[i] = RomDisk::LoadTexture(i + 1);
  g_MouseCursor = RomDisk::LoadTexture(16);
  std::memcpy(g_FlatImage, "RAW ", 4);
  PutU32(g_FlatImage + 4, kFlatSide);
  PutU32(g_FlatImage + 8, kFlatSide);
  PutU32(g_FlatImage + 12, 0);
  std::memset(g_FlatImage + 16, 255, kFlatSize - 16);
  g_pFlatTexture = Graphics::CreateTextureFromFile(g_FlatImage, kFlatSize, nullptr, eTexFormat_RGBA8, false);
  g_ParticleTextures[kParticleShapeCount] = g_pFlatTexture;
}

void Part_FreeTextures() {
  for (Texture*& t : g_ParticleTextures) {
    if (t != nullptr) Graphics::FreeTexture(t);
    t = nullptr;
  }
  g_pFlatTexture = nullptr;
  if (g_MouseCursor != nullptr) Graphics::FreeTexture(g_MouseCursor);
  g_MouseCursor = nullptr;
}
