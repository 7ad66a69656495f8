// libFuzzer target: a 40-byte nine-slice block (guides, switch and tile modes as the data file
// carries them, unchecked) with a drawn size, angle, frame size, origin and trimmed page entry,
// through the cache rebuild and the all-stretch path. Every vertex must be finite and the cache a
// whole number of triangles within its limit; the batch is forgotten after each draw, so no GL
// context is needed.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "draw/DrawVertex.h"
#include "draw/TextureTable.h"
#include "render/Graphics.h"
#include "render/VertexBatch.h"
#include "run/DataFile.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "support/FakeGame.h"

namespace {

int g_slot = -1;

void Setup() {
  if (g_slot >= 0) return;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  static FakeGame game;
  FakeGame::Use(&game);
  g_pLLVMVars = new SLLVMVars{};
  InitLLVM(g_pLLVMVars);
  // A load without a file makes the global object and the collector's container, and stops.
  LoadGameData(nullptr, 0);
  static uint8_t pixels[64 * 64 * 4];
  g_slot = GR_Texture_Create_And_Fill(64, 64, pixels, sizeof pixels);
}

// Reads little-endian fields from the input, zeros past its end.
struct Reader {
  const uint8_t* p;
  size_t left;
  int16_t I16() {
    uint8_t b[2] = {};
    for (uint8_t& x : b)
      if (left > 0) x = *p++, --left;
    return static_cast<int16_t>(b[0] | (b[1] << 8));
  }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckBatch(int from) {
  const auto* v = reinterpret_cast<const SVertex*>(SrcVerts);
  for (int i = from; i < g_CurrentVertexCount; ++i)
    Check(std::isfinite(v[i].x) && std::isfinite(v[i].y) && std::isfinite(v[i].u) && std::isfinite(v[i].v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 40) return 0;
  auto* settings = new CNineSliceData();
  settings->LoadFromBlock(data);
  settings->m_enabled = true;
  Reader in{data + 40, size - 40};
  // Drawn sizes within +-1024 pixels (a tiled layout grows with the area), any angle step.
  const float width = static_cast<float>(in.I16() % 1025) + static_cast<float>(in.I16() & 0xFF) / 256.0f;
  const float height = static_cast<float>(in.I16() % 1025);
  const float angle = static_cast<float>(in.I16()) * 0.25f;
  QZTPageEntry entry{in.I16(), in.I16(), in.I16(), in.I16(), in.I16(), in.I16(), in.I16(), in.I16(), 0, 0,
                     static_cast<int16_t>(g_slot)};
  CSprite sprite;
  sprite.m_numb = 1;
  sprite.m_width = in.I16();
  sprite.m_height = in.I16();
  sprite.m_xOrigin = in.I16();
  sprite.m_yOrigin = in.I16();
  QZTPageEntry* frames[1] = {&entry};
  sprite.m_ppTPE = frames;

  settings->GenerateCacheData(width, height, 0, &sprite);
  const CNineSliceCacheData& cache = settings->m_cache;
  Check(cache.m_count % 3 == 0 && cache.m_count <= cache.m_capacity && cache.m_capacity <= CNineSliceCacheData::kMaxVerts);
  for (int i = 0; i < 2 * cache.m_count; ++i) Check(std::isfinite(cache.m_pPositions[i]) && std::isfinite(cache.m_pUVs[i]));
  // Copying a cache that fits one batch request, and the direct path, write finite vertices.
  if (cache.m_count < Graphics::GetMaxDynamicVertexCount()) {
    settings->DrawFromCache(5, 7, angle, 0xFFFFFF, 1, &sprite, false);
    CheckBatch(0);
    Graphics::ResetVBuffers();
  }
  for (int32_t& mode : settings->m_tileMode) mode = NINESLICE_STRETCH;
  settings->Draw(5, 7, width, height, angle, 0xFFFFFF, 0.5f, 0, &sprite, (size & 1) != 0);
  Check(g_CurrentVertexCount == 0 || g_CurrentVertexCount == 54);
  CheckBatch(0);
  Graphics::ResetVBuffers();

  sprite.m_ppTPE = nullptr;
  sprite.m_numb = 0;
  delete settings;
  return 0;
}
