// Skeleton drawing: a posed skeleton's region and mesh attachments become triangles in the vertex
// batch, in draw order, clipped by clipping attachments, coloured by skeleton, slot, attachment
// and draw colour, optionally with per-slot blend modes and a tint-black uniform for user
// shaders; and the entries that pose a skeleton for a frame, a time, an instance or a copy of one
// before drawing it, and the outlines of bounding polygons. World vertices go through one shared
// scratch buffer that only grows. Main thread only, inside the draw stage.
#include <cmath>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/NumberMath.h"
#include "draw/Colour.h"
#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "draw/Primitives.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "run/Instance.h"
#include "skeleton/Animation.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Atlas.h"
#include "skeleton/Bone.h"
#include "skeleton/ClippingAttachment.h"
#include "skeleton/MeshAttachment.h"
#include "skeleton/RegionAttachment.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonBounds.h"
#include "skeleton/SkeletonClipping.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonDraw.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"
#include "skeleton/Skin.h"
#include "skeleton/Slot.h"
#include "skeleton/SlotData.h"

float* g_skelTransVerts = nullptr;
int g_numSkelTransVerts = 0;
// Read once at the start of each DrawSkeleton. When set, every drawn slot applies its own blend
// factors, and the four factors in effect beforehand are restored at the end.
bool g_SkelPerSlotBlendmodes = false;
// The user shader that the tint uniform handle was last looked up for. When it changes, the handle
// is looked up again and the tint is resent.
Shader* g_SkelCurrUserShader = nullptr;
// -1 when there is no user shader or the shader lacks the uniform. In either case DrawSkeleton
// does no tint-black work.
int g_SkelTintBlackUniform = -1;
// The tint last sent (r, g, b, alpha). It is compared bytewise, so the batch is flushed and the
// uniform resent only when a value changes.
float g_SkelTintBlackCol[4] = {};

namespace {

// Two triangles over a region's four corners, 0-1-2 and 2-3-0. Each index is doubled to reach its
// x,y pair in the vertex and uv arrays.
constexpr unsigned short kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

// Blend factors of the render-state numbering.
enum : unsigned { kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9 };

// The texture of a page, or null when it has none.
Texture* PageSurface(const spAtlasPage* page) {
  // Goes from the page's texture id through the texture table. A missing entry yields null, and
  // callers then emit nothing for that attachment.
  const TextureEntry* entry = GR_Texture_Get(CSkeletonSprite::PageTexture(page));
  return entry != nullptr ? entry->m_pTexture : nullptr;
}

// Truncates toward zero and keeps the low 8 bits. For inputs in 0..255 this is the channel byte,
// e.g. 127.5 becomes 127.
uint8_t Channel(float v) { return static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF); }

// Selects the sprite's first animation, or the named one, looping on track 0 of a skeleton (with
// the rule of the frame-form draw: only when it differs from what track 0 plays, unless always).
void SelectLooping(CSkeletonInstance& skeleton, const char* animation, bool always) {
  spAnimationState* state = skeleton.State();
  if (state == nullptr) return;
  spAnimation* chosen = nullptr;
  if (animation == nullptr) {
    // With no name, the data's first animation is set on track 0 again on every call, without
    // comparing it to what track 0 plays.
    if (skeleton.Data()->animationsCount > 0) chosen = skeleton.Data()->animations[0];
  } else {
    if (!always) {
      // GetAnimation returns an empty string rather than null for an empty track, so this strcmp
      // always has two strings to compare.
      const char* playing = skeleton.GetAnimation(0);
      if (std::strcmp(playing, animation) == 0) return;
    }
    chosen = spSkeletonData_findAnimation(skeleton.Data(), animation);
  }
  // An unknown name, or a skeleton without animations, leaves track 0 and m_currentAnimation
  // untouched.
  if (chosen == nullptr) return;
  spTrackEntry* entry = spAnimationState_setAnimation(state, 0, chosen, 1);
  // Without a mix from the previous animation, the frame history restarts at 0, so the next
  // SetAnimationTransform measures its step from there. With a mix, m_lastFrame is kept.
  if (entry != nullptr && entry->mixDuration == 0) skeleton.m_lastFrame = 0;
  skeleton.m_currentAnimation = chosen;
}

}  // namespace

// Grows by freeing and reallocating, so pointers from earlier calls become invalid and the
// contents are lost. Example: count 5 on a smaller buffer sets the capacity to NextPowerOfTwo(5)
// entries and allocates that many times 8 bytes (two floats per entry), 128-byte aligned. A count
// at or below the capacity returns the same buffer.
float* GetSkelTransVerts(int count) {
  if (g_numSkelTransVerts < count) {
    g_numSkelTransVerts = static_cast<int>(NextPowerOfTwo(static_cast<unsigned>(count)));
    MemoryManager::Free(g_skelTransVerts);
    g_skelTransVerts = static_cast<float*>(
        MemoryManager::AllocAligned(static_cast<size_t>(g_numSkelTransVerts) * 8, 128, __FILE__, __LINE__, false));
  }
  return g_skelTransVerts;
}

// Premultiplied textures already carry alpha in their colour, so normal and additive use a source
// factor of one instead of source alpha. Multiply and screen ignore the flag. Example: additive
// and not premultiplied gives source kSrcAlpha and destination kOne. Unknown modes get plain alpha
// blending.
void ConvertSkelBlend(int blendMode, bool premultiplied, unsigned& source, unsigned& destination) {
  switch (blendMode) {
    case SP_BLEND_MODE_NORMAL:
      source = premultiplied ? kOne : kSrcAlpha;
      destination = kInvSrcAlpha;
      break;
    case SP_BLEND_MODE_ADDITIVE:
      source = premultiplied ? kOne : kSrcAlpha;
      destination = kOne;
      break;
    case SP_BLEND_MODE_MULTIPLY:
      source = kDestColour;
      destination = kInvSrcAlpha;
      break;
    case SP_BLEND_MODE_SCREEN:
      source = kOne;
      destination = kInvSrcColour;
      break;
    default:
      source = kSrcAlpha;
      destination = kInvSrcAlpha;
      break;
  }
}

void CSkeletonSprite::DrawSkeleton(spSkeleton* skeleton, unsigned colour, float alpha) {
  if (skeleton == nullptr) return;
  uint32_t saved[4] = {};
  // Sampled once, so the restore at the end matches the save made here.
  const bool perSlot = g_SkelPerSlotBlendmodes;
  if (perSlot) {
    saved[0] = g_States.GetRenderState(eRS_SrcBlend);
    saved[1] = g_States.GetRenderState(eRS_DestBlend);
    saved[2] = g_States.GetRenderState(eRS_SrcBlendAlpha);
    saved[3] = g_States.GetRenderState(eRS_DestBlendAlpha);
  }
  Shader* shader = g_NextActiveUserShader;
  bool forceTint = false;
  // A different user shader, including a switch to none, forces the first slot drawn to resend its
  // tint, because the cached tint belonged to the previous shader.
  if (shader != g_SkelCurrUserShader) {
    g_SkelCurrUserShader = shader;
    forceTint = true;
    g_SkelTintBlackUniform = shader != nullptr ? Shader_Get_Uniform_Handle(shader, "kq_SkelTintBlackColour") : -1;
  }
  // The draw colour keeps red in the low byte, so 0x0000FF gives R 1, G 0, B 0.
  const float R = static_cast<float>(colour & 0xFF) / 255.0f;
  const float G = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  const float B = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;

  for (int i = 0; i < skeleton->slotsCount; ++i) {
    // Slots are visited in draw order rather than setup order, so later slots are emitted after
    // earlier ones.
    spSlot* slot = skeleton->drawOrder[i];
    spAttachment* attachment = slot->attachment;
    if (attachment == nullptr) continue;
    if (perSlot) {
      unsigned source, destination;
      ConvertSkelBlend(slot->data->blendMode, m_premultiplied, source, destination);
      g_States.SetRenderState(eRS_SrcBlend, source);
      g_States.SetRenderState(eRS_SrcBlendAlpha, source);
      g_States.SetRenderState(eRS_DestBlend, destination);
      g_States.SetRenderState(eRS_DestBlendAlpha, destination);
    }
    // Region and mesh attachments carry their own colour. Every other type stays white.
    spColor c{1, 1, 1, 1};
    if (attachment->type == SP_ATTACHMENT_REGION)
      c = reinterpret_cast<spRegionAttachment*>(attachment)->color;
    else if (attachment->type == SP_ATTACHMENT_MESH)
      c = reinterpret_cast<spMeshAttachment*>(attachment)->color;

    if (shader != nullptr && g_SkelTintBlackUniform != -1) {
      const spColor* dark = slot->darkColor;
      // The tint is the slot's dark colour scaled by the draw colour, or black when the slot has
      // none, with the draw alpha in the fourth place.
      const float t[4] = {dark != nullptr ? dark->r * R : 0.0f, dark != nullptr ? dark->g * G : 0.0f,
                          dark != nullptr ? dark->b * B : 0.0f, alpha};
      // The batch is flushed before the uniform changes, so triangles already queued are drawn
      // with the tint they were built for.
      if (forceTint || std::memcmp(t, g_SkelTintBlackCol, sizeof t) != 0) {
        FlushShader();
        std::memcpy(g_SkelTintBlackCol, t, sizeof t);
        Shader_Set_Uniform_FA(g_SkelTintBlackUniform, 4, g_SkelTintBlackCol);
      }
      // Only the first slot after a shader change is forced.
      forceTint = false;
    }

    // A clipping attachment draws nothing. It only starts a clip, using a clipper created on first
    // use and kept on the sprite. Triangles of the slots that follow are clipped until clipEnd is
    // reached with the clip's end slot.
    if (attachment->type == SP_ATTACHMENT_CLIPPING) {
      if (m_pClipping == nullptr) m_pClipping = spSkeletonClipping_create();
      spSkeletonClipping_clipStart(m_pClipping, slot, reinterpret_cast<spClippingAttachment*>(attachment));
      continue;
    }

    // Any attachment type other than region or mesh leaves texture null and emits nothing.
    float* vertices = nullptr;
    const float* uvs = nullptr;
    const unsigned short* indices = nullptr;
    int indexCount = 0, vertexCount = 0;
    Texture* texture = nullptr;
    if (attachment->type == SP_ATTACHMENT_REGION) {
      auto* region = reinterpret_cast<spRegionAttachment*>(attachment);
      // The four corners, at stride 2, fill the first eight floats of the scratch buffer.
      vertices = GetSkelTransVerts(4);
      spRegionAttachment_computeWorldVertices(region, slot->bone, vertices, 0, 2);
      uvs = region->uvs;
      indices = kQuadTriangles;
      indexCount = 6;
      vertexCount = 4;
      const auto* atlasRegion = static_cast<const spAtlasRegion*>(region->rendererObject);
      if (atlasRegion != nullptr) texture = PageSurface(atlasRegion->page);
    } else if (attachment->type == SP_ATTACHMENT_MESH) {
      auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
      const int length = mesh->super.worldVerticesLength;
      vertices = GetSkelTransVerts(length);
      spVertexAttachment_computeWorldVertices(&mesh->super, slot, 0, length, vertices, 0, 2);
      uvs = mesh->uvs;
      indices = mesh->triangles;
      indexCount = mesh->trianglesCount;
      vertexCount = length;
      const auto* atlasRegion = static_cast<const spAtlasRegion*>(mesh->rendererObject);
      if (atlasRegion != nullptr) texture = PageSurface(atlasRegion->page);
    }

    // The arrays are replaced by the clipper's output, which the clipper owns. The vertex count is
    // half its float count, e.g. 12 floats give 6 vertices. Untextured attachments bypass the
    // clipper.
    if (texture != nullptr && m_pClipping != nullptr && spSkeletonClipping_isClipping(m_pClipping)) {
      spSkeletonClipping_clipTriangles(m_pClipping, vertices, vertexCount, const_cast<unsigned short*>(indices),
                                       indexCount, const_cast<float*>(uvs), 2);
      vertices = m_pClipping->clippedVertices->items;
      vertexCount = m_pClipping->clippedVertices->size / 2;
      uvs = m_pClipping->clippedUVs->items;
      indices = m_pClipping->clippedTriangles->items;
      indexCount = m_pClipping->clippedTriangles->size;
    }

    // Vertices are expanded once per index, with no index buffer, so a quad takes 6 vertices.
    if (texture != nullptr && vertexCount > 0 && indexCount > 0) {
      auto* v = static_cast<SVertex*>(
          Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourTex, indexCount));
      const spColor& s = skeleton->color;
      const spColor& l = slot->color;
      // Each channel is the product of attachment, skeleton, slot and draw colour scaled to 255.
      // For example, red values 1, 1, 0.5 and a draw red of 1 give 127.5, packed as 127 in the low
      // byte. Alpha goes in the high byte.
      const uint32_t packed = static_cast<uint32_t>(Channel(c.r * (s.r * l.r) * R * 255.0f)) |
                              static_cast<uint32_t>(Channel(c.g * (s.g * l.g) * G * 255.0f)) << 8 |
                              static_cast<uint32_t>(Channel(c.b * (s.b * l.b) * B * 255.0f)) << 16 |
                              static_cast<uint32_t>(Channel(c.a * (s.a * l.a) * alpha * 255.0f)) << 24;
      // Every vertex takes the current global depth.
      const float z = GR_Depth;
      for (int k = 0; k < indexCount; ++k) {
        const int at = indices[k] * 2;
        v[k] = SVertex{vertices[at], vertices[at + 1], z, packed, uvs[at], uvs[at + 1]};
      }
    }
    // Reached for each slot whose attachment is not a clipping attachment. clipEnd2 after the loop
    // ends any clip still open.
    if (m_pClipping != nullptr) spSkeletonClipping_clipEnd(m_pClipping, slot);
  }
  if (m_pClipping != nullptr) spSkeletonClipping_clipEnd2(m_pClipping);
  // Restores the factors saved at entry, so drawing after the skeleton is unaffected by per-slot
  // modes.
  if (perSlot) {
    g_States.SetRenderState(eRS_SrcBlend, saved[0]);
    g_States.SetRenderState(eRS_DestBlend, saved[1]);
    g_States.SetRenderState(eRS_SrcBlendAlpha, saved[2]);
    g_States.SetRenderState(eRS_DestBlendAlpha, saved[3]);
  }
}

// Instance form. When the drawing instance has its own skeleton, that skeleton is posed at the
// frame, which runs the instance's animation-update event, and then drawn. Otherwise this falls
// back to the sprite form with no animation, skin or instance.
void CSkeletonSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, unsigned colour,
                           float alpha) {
  CInstance* instance = ms_drawInstance;
  CSkeletonInstance* own = instance != nullptr ? instance->SkeletonAnimation() : nullptr;
  if (own == nullptr) {
    Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
    return;
  }
  // The hold keeps the skeleton alive if an event releases it during posing or drawing. Deletion
  // is deferred until the hold ends.
  CSkeletonInstance::Hold hold(own);
  spBone_setYDown(1);
  if (own->Skeleton() == nullptr) return;
  own->SetAnimationTransform(frame, x, y, xscale, yscale, angle, instance, nullptr);
  DrawSkeleton(own->Skeleton(), colour, alpha);
  // The outline uses the bounds that SetAnimationTransform just updated.
  if (own->m_drawCollision) DrawCollisionBounds(own->Bounds());
}

// Uses the instance's skeleton when there is one. Otherwise it uses a temporary built from the
// sprite's data and deleted at the end, so no pose carries over between calls.
void CSkeletonSprite::Draw(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                           float yscale, float angle, unsigned colour, float alpha, CInstance* instance) {
  spBone_setYDown(1);
  CSkeletonInstance* own = instance != nullptr ? instance->SkeletonAnimation() : nullptr;
  if (own == nullptr && m_pSkeletonData == nullptr) return;
  CSkeletonInstance::Hold hold(own);
  CSkeletonInstance* temporary = own == nullptr ? new CSkeletonInstance(this) : nullptr;
  CSkeletonInstance& skeleton = own != nullptr ? *own : *temporary;
  if (skeleton.Skeleton() != nullptr) {
    spAnimation* before = skeleton.m_currentAnimation;
    SelectLooping(skeleton, animation, false);
    skeleton.SelectSkin(skin);
    // A changed animation marks the time dirty, so SetAnimationTransform still advances and
    // reapplies even when the frame equals the last one.
    if (skeleton.m_currentAnimation != before) skeleton.m_timeDirty = true;
    skeleton.SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    DrawSkeleton(skeleton.Skeleton(), colour, alpha);
  }
  delete temporary;
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, unsigned colour, float alpha) {
  spBone_setYDown(1);
  if (m_pSkeletonData == nullptr) return;
  CSkeletonInstance skeleton(this);
  if (skeleton.Skeleton() == nullptr) return;
  SelectLooping(skeleton, animation, true);
  skeleton.SelectSkin(skin);
  const spAnimation* current = skeleton.m_currentAnimation;
  const spTrackEntry* entry = skeleton.State() != nullptr && skeleton.State()->tracksCount > 0 ? skeleton.State()->tracks[0] : nullptr;
  const float length = entry != nullptr && entry->animation != nullptr ? SkeletonRateC() * entry->animation->duration : 0;
  const float frame =
      current != nullptr && current->duration > 0 ? std::floor(time / current->duration * length + 0.5f) : 0.0f;
  skeleton.SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  DrawSkeleton(skeleton.Skeleton(), colour, alpha);
}

// Draws a copy, so the instance's own animation state does not advance. After posing, each source
// slot's attachment name is applied to the copy before drawing.
void CSkeletonSprite::DrawFrame(CSkeletonInstance* instance, const char* animation, const char* skin, float frame,
                                float x, float y, float xscale, float yscale, float angle, unsigned colour,
                                float alpha) {
  spBone_setYDown(1);
  if (instance == nullptr || instance->Skeleton() == nullptr) return;
  CSkeletonInstance copy(instance);
  if (copy.Skeleton() == nullptr) return;
  SelectLooping(copy, animation, true);
  copy.SelectSkin(skin);
  copy.SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  const spSkeleton* source = instance->Skeleton();
  for (int i = 0; i < source->slotsCount; ++i) {
    // createdOnly limits the search to the copy's created attachments. A skin attachment name
    // matches none of them, so that slot keeps what posing gave it.
    const spSlot* slot = source->slots[i];
    if (slot->attachment != nullptr)
      copy.SetAttachment(source->data->slots[i]->name, slot->attachment->name, true);
  }
  DrawSkeleton(copy.Skeleton(), colour, alpha);
}

// Poses a fresh skeleton at the frame, passing sprite so SkeletonRateA can read its playback
// speed, then outlines its bounds. The colour argument is unused.
void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale,
                                    float angle, unsigned, CSprite* sprite) {
  spBone_setYDown(1);
  if (m_pSkeletonData == nullptr) return;
  CSkeletonInstance skeleton(this);
  if (skeleton.Skeleton() == nullptr) return;
  SelectLooping(skeleton, animation, true);
  skeleton.SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, sprite);
  DrawCollisionBounds(skeleton.Bounds());
}

// Draws first the axis-aligned box around all polygons, then each polygon closed back to its first
// point. For example, count 6 gives three points joined 0-1, 1-2 and 2-0.
void CSkeletonSprite::DrawCollisionBounds(spSkeletonBounds* bounds) {
  if (bounds == nullptr) return;
  DrawCollisionLine(bounds->minX, bounds->minY, bounds->minX, bounds->maxY);
  DrawCollisionLine(bounds->minX, bounds->maxY, bounds->maxX, bounds->maxY);
  DrawCollisionLine(bounds->maxX, bounds->maxY, bounds->maxX, bounds->minY);
  DrawCollisionLine(bounds->maxX, bounds->minY, bounds->minX, bounds->minY);
  for (int p = 0; p < bounds->count; ++p) {
    const spPolygon* polygon = bounds->polygons[p];
    const int points = polygon->count / 2;
    // A count of 0 or 1 gives no points, and skipping it here avoids a modulo by zero below.
    if (polygon->count <= 1) continue;
    for (int k = 0; k < points; ++k) {
      const int next = (k + 1) % points;
      DrawCollisionLine(polygon->vertices[k * 2], polygon->vertices[k * 2 + 1], polygon->vertices[next * 2],
                        polygon->vertices[next * 2 + 1]);
    }
  }
}

// Without a user shader, the built-in line draw is used. With one, a two-vertex line list on the
// solid white texture goes through the batch, so the user shader applies to it, in the current
// draw colour. If that texture is missing, nothing is drawn.
void CSkeletonSprite::DrawCollisionLine(float x1, float y1, float x2, float y2) {
  if (g_NextActiveUserShader == nullptr) {
    GR_Draw_Line(x1, y1, x2, y2);
    return;
  }
  if (g_SolidWhiteTexturePtr == nullptr) return;
  auto* v = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_LineList, g_SolidWhiteTexturePtr, kVertexFormat_PosColourTex, 2));
  const uint32_t colour = GR_Draw_Get_Color();
  v[0] = SVertex{x1, y1, GR_Depth, colour, 0, 0};
  v[1] = SVertex{x2, y2, GR_Depth, colour, 0, 0};
}

// Draws one slot's region with the given packed colour, without slot or skeleton colours and
// without clipping. The corners go to a local array, so the shared scratch buffer is untouched.
void CSkeletonSprite::DrawRegion(spSlot* slot, unsigned colour) {
  if (slot == nullptr || slot->attachment == nullptr || slot->attachment->type != SP_ATTACHMENT_REGION) return;
  auto* region = reinterpret_cast<spRegionAttachment*>(slot->attachment);
  const auto* atlasRegion = static_cast<const spAtlasRegion*>(region->rendererObject);
  Texture* texture = atlasRegion != nullptr ? PageSurface(atlasRegion->page) : nullptr;
  if (texture == nullptr) return;
  float corners[8];
  spRegionAttachment_computeWorldVertices(region, slot->bone, corners, 0, 2);
  auto* v = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourTex, 6));
  for (int k = 0; k < 6; ++k) {
    const int at = kQuadTriangles[k] * 2;
    v[k] = SVertex{corners[at], corners[at + 1], GR_Depth, colour, region->uvs[at], region->uvs[at + 1]};
  }
}

// Like DrawRegion but for a mesh. World vertices go to a temporary heap array sized from
// worldVerticesLength, which is freed once they are copied into the batch.
void CSkeletonSprite::DrawMesh(spSlot* slot, unsigned colour) {
  if (slot == nullptr || slot->attachment == nullptr || slot->attachment->type != SP_ATTACHMENT_MESH) return;
  auto* mesh = reinterpret_cast<spMeshAttachment*>(slot->attachment);
  const auto* atlasRegion = static_cast<const spAtlasRegion*>(mesh->rendererObject);
  Texture* texture = atlasRegion != nullptr ? PageSurface(atlasRegion->page) : nullptr;
  const int length = mesh->super.worldVerticesLength;
  if (texture == nullptr || length <= 0 || mesh->trianglesCount <= 0) return;
  auto* world = static_cast<float*>(MemoryManager::Alloc(static_cast<size_t>(length) * sizeof(float), __FILE__, __LINE__, false));
  spVertexAttachment_computeWorldVertices(&mesh->super, slot, 0, length, world, 0, 2);
  auto* v = static_cast<SVertex*>(
      Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourTex, mesh->trianglesCount));
  for (int k = 0; k < mesh->trianglesCount; ++k) {
    const int at = mesh->triangles[k] * 2;
    v[k] = SVertex{world[at], world[at + 1], GR_Depth, colour, mesh->uvs[at], mesh->uvs[at + 1]};
  }
  MemoryManager::Free(world);
}
