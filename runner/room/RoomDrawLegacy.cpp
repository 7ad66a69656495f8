// The legacy depth-sorted drawing of a room without layers; see RoomDrawLayers.h.
//
// The room's active list is in ascending depth, so it is walked from its last entry; the legacy
// tiles were sorted by decreasing depth before the frame; particle depths come largest first.
#include <algorithm>

#include "core/WorldConstants.h"
#include "draw/Background.h"
#include "draw/Transform3D.h"
#include "particles/ParticleSystem.h"
#include "render/Graphics.h"
#include "room/Room.h"
#include "room/RoomDrawLayers.h"
#include "room/RoomWorld.h"
#include "run/Instance.h"
#include "sprite/Sprite.h"

namespace {

constexpr float kDepthCap = 11000.0f;
constexpr uint32_t kDrawableMask = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_VISIBLE;
constexpr uint32_t kDrawable = INSTANCE_FLAG_VISIBLE;

// A particle depth counts while it is above this.
bool Present(float depth) { return depth > -1e8f; }

// The instance cursor: the current drawable instance (null past the end) and what the walk reads
// of it, taken before it draws (its drawing may change them).
struct InstanceCursor {
  CInstance* instance;
  struct {
    CInstance* prev;  // the previous instance of the list (toward smaller depths)
    float depth;
  } state{};

  explicit InstanceCursor(CInstance* last) : instance(last) { Settle(); }
  void Settle() {
    for (; instance != nullptr; instance = state.prev) {
      state = {instance->i_pPrev, instance->i_depth};
      if ((instance->i_flags & kDrawableMask) == kDrawable) return;
    }
  }
  void Next() {
    instance = state.prev;
    Settle();
  }
};

void DrawParticleDepth(float& depth) {
  ParticleSystem_DrawDepth(depth);
  depth = ParticleSystem_NextDepth(depth);
}

void DrawLegacyTile(const tagQZRECT& rect, const RTile& tile) {
  GR_3D_Set_Depth(std::min(tile.depth, kDepthCap));
  if (!Background_Exists(tile.index)) return;
  const float right = tile.x + static_cast<float>(tile.w) * tile.xscale;
  const float bottom = tile.y + static_cast<float>(tile.h) * tile.yscale;
  if (rect.right >= std::min(tile.x, right) && rect.bottom >= std::min(tile.y, bottom) &&
      std::max(tile.x, right) >= rect.left && std::max(tile.y, bottom) >= rect.top)
    Background_Data(tile.index)
        ->DrawPart(static_cast<float>(tile.xo), static_cast<float>(tile.yo), static_cast<float>(tile.w),
                   static_cast<float>(tile.h), tile.x, tile.y, tile.xscale, tile.yscale, tile.blend, tile.alpha);
}

}  // namespace

void DoSlowDrawRoom(tagQZRECT* rect) {
  CRoom* room = Run_Room;
  float particles = ParticleSystem_LargestDepth();
  if (room == nullptr || (!Present(particles) && room->m_Active.m_pLast == nullptr && room->m_tileCount == 0)) {
    Graphics::Flush();
    return;
  }
  InstanceCursor cursor(room->m_Active.m_pLast);
  int tile = 0;
  const int tiles = room->m_tileCount;
  for (;;) {
    while (tile < tiles && !room->m_pTiles[tile].visible) ++tile;
    const bool haveParticles = Present(particles), haveInstance = cursor.instance != nullptr, haveTile = tile < tiles;
    if (!haveParticles && !haveInstance && !haveTile) break;
    const float tileDepth = haveTile ? room->m_pTiles[tile].depth : 0.0f;
    // Ties: an instance before particles and tiles of its depth, particles before a tile.
    if (haveInstance && (!haveParticles || cursor.state.depth >= particles) &&
        (!haveTile || cursor.state.depth >= tileDepth)) {
      GR_3D_Set_Depth(std::min(cursor.state.depth, kDepthCap));
      CInstance* instance = cursor.instance;
      cursor.Next();
      RoomWorld_DrawInstance(instance);
    } else if (haveParticles && (!haveTile || particles >= tileDepth)) {
      GR_3D_Set_Depth(std::min(particles, kDepthCap));
      DrawParticleDepth(particles);
    } else {
      DrawLegacyTile(*rect, room->m_pTiles[tile]);
      ++tile;
    }
  }
  Graphics::Flush();
}

void DrawInstancesParticlesOnly(tagQZRECT*) {
  CRoom* room = Run_Room;
  if (room == nullptr) return;
  float particles = ParticleSystem_LargestDepth();
  for (InstanceCursor cursor(room->m_Active.m_pLast); cursor.instance != nullptr;) {
    while (Present(particles) && particles > cursor.state.depth) DrawParticleDepth(particles);
    CInstance* instance = cursor.instance;
    cursor.Next();
    RoomWorld_DrawInstance(instance);
  }
  while (Present(particles)) DrawParticleDepth(particles);
}

void DrawInstancesOnly(tagQZRECT*) {
  CRoom* room = Run_Room;
  if (room == nullptr) return;
  for (InstanceCursor cursor(room->m_Active.m_pLast); cursor.instance != nullptr;) {
    CInstance* instance = cursor.instance;
    cursor.Next();
    RoomWorld_DrawInstance(instance);
  }
}
