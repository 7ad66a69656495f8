// Drawing the layers of a room; see RoomDrawLayers.h.
#include "room/RoomDrawLayers.h"

#include <algorithm>
#include <cmath>

#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "draw/Transform3D.h"
#include "particles/ParticleSystem.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/Shader.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomDrawEvents.h"
#include "room/RoomWorld.h"
#include "room/TilemapDraw.h"
#include "sprite/Sprite.h"

namespace {

// Whether a box (x, y) + (w, h) meets the rectangle, for either sign of the size.
bool Meets(const tagQZRECT& rect, float x, float y, float w, float h) {
  // Taking min and max of both ends makes mirrored boxes work. For example, x 100 with w -32 spans
  // 68..100 and meets a rectangle whose left is 90. Touching edges count as meeting.
  const float right = x + w, bottom = y + h;
  return rect.right >= std::min(x, right) && rect.bottom >= std::min(y, bottom) && std::max(x, right) >= rect.left &&
         std::max(y, bottom) >= rect.top;
}

// A full-target fill of one colour word: a strip over clip space with identity matrices.
void FillTarget(uint32_t colour) {
  // The current matrices are saved, then identities are set so the ±1 corners cover clip space
  // whatever the camera. Culling is turned off so the strip's winding cannot hide it.
  float world[16], view[16], projection[16];
  Graphics::GetMatrix(eMatrix_World, world);
  Graphics::GetMatrix(eMatrix_View, view);
  Graphics::GetMatrix(eMatrix_Projection, projection);
  qzMatrix identity;
  identity.SetIdentity();
  Graphics::SetMatrices(identity.m, identity.m, identity.m);
  g_States.SaveStates();
  g_States.SetRenderState(eRS_CullMode, 0);
  static constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  // The untextured position-and-colour strip is used when ApplyPendingShaderReset returns true or
  // no white texture exists.
  if (!ApplyPendingShaderReset() && g_SolidWhiteTexturePtr != nullptr) {
    // A user shader gets a texture to sample.
    static constexpr float kUV[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    auto* v = static_cast<SVertex*>(
        Graphics::AllocVerts(ePrim_TriangleStrip, g_SolidWhiteTexturePtr, kVertexFormat_PosColourTex, 4));
    // A failed allocation writes nothing, but the flush and restores still run.
    for (int i = 0; v != nullptr && i < 4; ++i)
      v[i] = {kCorners[i][0], kCorners[i][1], 1.0f, colour, kUV[i][0], kUV[i][1]};
  } else {
    auto* v = static_cast<SVertexPC*>(Graphics::AllocVerts(ePrim_TriangleStrip, nullptr, kVertexFormat_PosColour, 4));
    for (int i = 0; v != nullptr && i < 4; ++i) v[i] = {kCorners[i][0], kCorners[i][1], 1.0f, colour};
  }
  // The batch is flushed while identity matrices and culling-off are still set, and only then are
  // they restored.
  Graphics::Flush();
  Graphics::SetMatrices(world, view, projection);
  g_States.RestoreStates();
}

}  // namespace

void DrawLayerBackgroundElement(tagQZRECT* rect, CLayer* layer, CLayerBackgroundElement* element) {
  const CBackKQ2* back = element->m_pBackground;
  if (back == nullptr || !back->m_visible) return;
  if (CSprite* sprite = Sprite_Data(back->m_spriteIndex)) {
    float xscale = back->m_xscale, yscale = back->m_yscale;
    // Stretch overrides the background's own scale so one image spans the room. For example, a
    // 640x360 room with a 320x180 sprite gives 2 and 2. A zero-sized sprite keeps the stored
    // scale.
    if (back->m_stretch && Run_Room != nullptr && sprite->m_width > 0 && sprite->m_height > 0) {
      xscale = static_cast<float>(Run_Room->m_width) / static_cast<float>(sprite->m_width);
      yscale = static_cast<float>(Run_Room->m_height) / static_cast<float>(sprite->m_height);
    }
    // The background is laid from its top-left corner whatever the sprite's origin.
    const int32_t ox = sprite->m_xOrigin, oy = sprite->m_yOrigin;
    sprite->m_xOrigin = sprite->m_yOrigin = 0;
    // Tiling starts at the layer offset and is limited to the drawing rectangle.
    sprite->DrawTiled(static_cast<int>(back->m_imageIndex), layer->m_xoffset, layer->m_yoffset, xscale, yscale,
                      back->m_htiled != 0, back->m_vtiled != 0, rect->left, rect->top, rect->right - rect->left,
                      rect->bottom - rect->top, static_cast<uint32_t>(back->m_blend), back->m_alpha);
    sprite->m_xOrigin = ox;
    sprite->m_yOrigin = oy;
    return;
  }
  // With no sprite, the colour fills the whole target. For example, alpha 0.5 gives 127.5,
  // truncated to 127. NaN becomes 0 and values above 1 clamp to 255. Only the low 24 bits of
  // m_blend are used as the colour.
  const float scaled = std::trunc(back->m_alpha * 255.0f);
  const auto alpha = static_cast<uint32_t>(std::clamp(std::isnan(scaled) ? 0.0f : scaled, 0.0f, 255.0f));
  FillTarget((alpha << 24) | (static_cast<uint32_t>(back->m_blend) & 0xFFFFFFu));
}

bool DrawLayerInstanceElement(tagQZRECT*, CLayer*, CLayerInstanceElement* element) {
  // The result passes straight up through DrawElement, where true ends the layer's drawing. A null
  // instance never ends it.
  return element->m_pInstance != nullptr && RoomWorld_DrawLayerInstance(element->m_pInstance);
}

void DrawLayerSpriteElement(tagQZRECT*, CLayer* layer, CLayerSpriteElement* element) {
  // A missing sprite draws nothing. The layer offset is added to the element's position.
  if (CSprite* sprite = Sprite_Data(element->m_spriteIndex))
    sprite->Draw(element->m_imageIndex, element->m_x + layer->m_xoffset, element->m_y + layer->m_yoffset,
                 element->m_xscale, element->m_yscale, element->m_angle, element->m_blend, element->m_alpha);
}

void DrawLayerParticleElement(tagQZRECT*, CLayer*, CLayerParticleElement* element) {
  ParticleSystem_AutoDraw(element->m_systemID);
}

void DrawLayerTileElement(tagQZRECT* rect, CLayer* layer, CLayerTileElement* element) {
  if (!element->m_tileVisible) return;
  CSprite* sprite = Sprite_Data(element->m_spriteIndex);
  if (sprite == nullptr) return;
  // Tested at the tile's own position with its scaled size, so a negative scale still culls
  // correctly.
  if (!Meets(*rect, element->m_x, element->m_y, static_cast<float>(element->m_width) * element->m_xscale,
             static_cast<float>(element->m_height) * element->m_yscale))
    return;
  sprite->DrawPart(0, static_cast<float>(element->m_xo), static_cast<float>(element->m_yo),
                   static_cast<float>(element->m_width), static_cast<float>(element->m_height),
                   element->m_x + layer->m_xoffset, element->m_y + layer->m_yoffset, element->m_xscale,
                   element->m_yscale, element->m_blend, element->m_alpha);
}

void DrawLayerOldTilemapElement(tagQZRECT* rect, CLayer* layer, CLayerOldTilemapElement* element) {
  for (CTileSlab* slab = element->m_slabs.m_pFirst; slab != nullptr; slab = slab->m_pNext) {
    for (int i = 0; i < slab->m_numTiles; ++i) {
      const CTileSlabTile& t = slab->m_tiles[i];
      if (!t.visible) continue;
      CSprite* sprite = Sprite_Data(t.index);
      if (sprite == nullptr) continue;
      // Each tile is checked on its own: hidden, spriteless or outside tiles are skipped without
      // ending the slab.
      if (!Meets(*rect, t.x, t.y, static_cast<float>(t.w) * t.xscale, static_cast<float>(t.h) * t.yscale)) continue;
      sprite->DrawPart(0, static_cast<float>(t.xo), static_cast<float>(t.yo), static_cast<float>(t.w),
                       static_cast<float>(t.h), t.x + layer->m_xoffset, t.y + layer->m_yoffset, t.xscale, t.yscale,
                       t.blend, t.alpha);
    }
  }
}

namespace {

// Draws one element; true when it is the element of a deactivated instance, which ends the layer.
bool DrawElement(tagQZRECT* rect, CLayer* layer, CLayerElementBase* element) {
  // Only the instance case can return true; every other element type falls through to false.
  switch (element->m_type) {
    case eLayerElementType_Background:
      DrawLayerBackgroundElement(rect, layer, static_cast<CLayerBackgroundElement*>(element));
      break;
    case eLayerElementType_Instance:
      return DrawLayerInstanceElement(rect, layer, static_cast<CLayerInstanceElement*>(element));
    case eLayerElementType_OldTilemap:
      DrawLayerOldTilemapElement(rect, layer, static_cast<CLayerOldTilemapElement*>(element));
      break;
    case eLayerElementType_Sprite:
      DrawLayerSpriteElement(rect, layer, static_cast<CLayerSpriteElement*>(element));
      break;
    case eLayerElementType_Tilemap:
      DrawLayerTilemapElement(rect, layer, static_cast<CLayerTilemapElement*>(element), 0.0f, 0.0f, 0.0f);
      break;
    case eLayerElementType_ParticleSystem:
      DrawLayerParticleElement(rect, layer, static_cast<CLayerParticleElement*>(element));
      break;
    case eLayerElementType_Tile:
      DrawLayerTileElement(rect, layer, static_cast<CLayerTileElement*>(element));
      break;
    case eLayerElementType_Sequence:
      DrawLayerSequenceElement(rect, layer, static_cast<CLayerSequenceElement*>(element));
      break;
    default: break;
  }
  return false;
}

// The layer's elements in list order, each successor read before the element is drawn. The walk
// list leaves out only instances that cannot draw; while it stays up to date the elements it
// leaves out would draw nothing. When a draw event changes what can draw, the walk goes on over
// the element list from the successor read last, as a walk of the whole list would.
void DrawLayerElements(tagQZRECT* rect, CLayer* layer) {
  // The builds count, items pointer and count are taken once. Comparing builds after each element
  // shows whether a draw event rebuilt the list.
  const CLayerWalkList& list = CLayerManager::WalkList(layer);
  const uint32_t builds = list.m_builds;
  CLayerElementBase* const* items = list.m_pItems;
  const int32_t count = list.m_count;
  CLayerElementBase* next = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    CLayerElementBase* element = items[i];
    // Read before drawing so the fallback can continue from the element after this one.
    next = element->m_pNext;
    if (DrawElement(rect, layer, element)) return;
    // After a rebuild, the old items array is no longer read, and drawing continues along m_pNext
    // from the saved successor.
    if (!CLayerManager::WalkListCurrent(layer, builds)) {
      for (CLayerElementBase* e = next; e != nullptr; e = next) {
        next = e->m_pNext;
        if (DrawElement(rect, layer, e)) return;
      }
      return;
    }
  }
}

}  // namespace

void DrawRoomLayers(tagQZRECT* rect) {
  CRoom* room = Run_Room;
  if (room == nullptr) return;
  // Layers go from last to first. A hidden layer gets no depth, no bracket and no draw.
  for (CLayer* layer = room->m_Layers.m_pLast; layer != nullptr; layer = layer->m_pPrev) {
    if (!layer->m_visible) continue;
    SetLayerDrawDepth(layer);
    // Brackets run with event type 8, number 0, so layer scripts and effects see that pair as the
    // running event. Depth is set before the bracket opens, unlike in the event walk.
    OpenLayerBracket(layer, 8, 0);
    DrawLayerElements(rect, layer);
    CloseLayerBracket(layer, 8, 0);
  }
  // One flush after all layers, so batched vertices reach the target before the caller's next
  // step.
  Graphics::Flush();
}
