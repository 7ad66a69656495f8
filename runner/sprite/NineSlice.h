// Nine-slice settings of a sprite: four guide lines cutting the frame into a 3 x 3 grid, the
// enabled switch and the tile modes of the four edges and the centre, as a script object of class
// "NineSlice" (properties "left", "top", "right", "bottom", "enabled", "tilemode" on the shared
// prototype "NineSlicePrototype"), with the triangle cache of tiled layouts inside it.
//
// One object may be attached to several sprites; the collector owns it (sprites keep it reachable
// through their Sprite_GCProxy). Guides are frame pixels; tile modes are stored as given and every
// value other than 0, 1, 2 and 4 draws as mode 3. Drawing is NineSliceDraw.cpp. Main thread only.
#pragma once

#include <cstdint>

#include "core/ScriptObject.h"

class CSprite;

enum ENineSliceMode : int32_t {
  NINESLICE_STRETCH = 0,
  NINESLICE_REPEAT = 1,
  NINESLICE_MIRROR = 2,
  NINESLICE_SINGLE = 3,
  NINESLICE_HIDE = 4,
};

// Tile-mode slots: the four edges, then the centre.
enum ENineSliceRegion : int32_t {
  NINESLICE_LEFT = 0,
  NINESLICE_TOP = 1,
  NINESLICE_RIGHT = 2,
  NINESLICE_BOTTOM = 3,
  NINESLICE_CENTRE = 4,
  NINESLICE_REGIONS = 5,
};

// The triangles of one tiled layout, relative to the drawing position with the origin not
// applied, keyed by the drawn size, sprite and frame they were built for.
class CNineSliceCacheData {
 public:
  CNineSliceCacheData() = default;
  ~CNineSliceCacheData();
  CNineSliceCacheData(const CNineSliceCacheData&) = delete;
  CNineSliceCacheData& operator=(const CNineSliceCacheData&) = delete;

  // Stores the keys, empties the triangles (the arrays are kept) and clears the dirty flag.
  void Reset(float width, float height, int spriteIndex, int frame);
  // Appends a vertex, doubling both arrays when full; false (nothing stored) once the cache holds
  // kMaxVerts, so a tiny source tiled over a huge area cannot exhaust memory.
  bool AddVert(float x, float y, float u, float v);

  static constexpr int32_t kMaxVerts = 1 << 22;

  bool m_dirty = true;
  float m_width = 0.0f;
  float m_height = 0.0f;
  int32_t m_spriteIndex = 0;
  int32_t m_frame = 0;
  float m_originX = 0.0f;  // the sprite's origin scaled to the drawn size, with its sign
  float m_originY = 0.0f;
  int32_t m_capacity = 0;
  int32_t m_count = 0;     // a multiple of 3
  float* m_pPositions = nullptr;  // x, y pairs
  float* m_pUVs = nullptr;        // u, v pairs
};

class CNineSliceData : public QZObjectBase {
 public:
  // Defaults (guides 0, disabled, all stretch), a dirty empty cache, object kind 20 on the
  // shared "NineSlicePrototype".
  CNineSliceData();
  ~CNineSliceData() override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;

  // Reads the 40-byte settings block: left, top, right, bottom, enabled, five tile modes.
  void LoadFromBlock(const uint8_t* block);
  // A fresh object with this one's guides, switch and modes (its cache dirty).
  CNineSliceData* Copy() const;
  bool AllStretch() const;

  // Draws one frame of a bitmap sprite sliced at a signed drawn size (negative mirrors); angle in
  // degrees, colour 0xBBGGRR, alpha 0-1. Nothing for a missing or non-bitmap sprite, a sprite
  // without frames or a frame whose texture does not exist. The frame wraps into the frame count.
  void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int frame,
            CSprite* sprite, bool ignoreOrigin);
  // As Draw, always through the cache and with the frame as given; a null sprite leaves the
  // sprite key out of the comparison.
  void DrawComplex(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int frame,
                   CSprite* sprite, bool ignoreOrigin);
  // Rebuilds the cache for this size, frame and sprite.
  void GenerateCacheData(float width, float height, int frame, CSprite* sprite);
  // Draws the cached triangles of the cached frame.
  void DrawFromCache(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite,
                     bool ignoreOrigin);

  int32_t m_left = 0;
  int32_t m_top = 0;
  int32_t m_right = 0;
  int32_t m_bottom = 0;
  bool m_enabled = false;
  int32_t m_tileMode[NINESLICE_REGIONS] = {};
  CNineSliceCacheData m_cache;

 private:
  bool CacheMatches(float width, float height, int frame, const CSprite* sprite) const;
  void DrawDirect(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int frame,
                  CSprite* sprite, bool ignoreOrigin);
};
