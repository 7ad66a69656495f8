// Skeleton collisions: the collision box from the posed skeleton's bounding polygons, the point,
// segment, rectangle, ellipse, skeleton and sprite-frame tests the instance collision code asks
// for, the queries of bounding-box attachments, and the slot hit test that lists the slots under a
// point, topmost first. Every test poses the skeleton first, so the polygons are those of the
// current frame. Pixel ranges are worked out in 64 bits from finite coordinates only, so no
// position or scale can overflow them. Main thread only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/MemoryManager.h"
#include "data/DS_List.h"
#include "run/Instance.h"
#include "skeleton/Attachment.h"
#include "skeleton/Bone.h"
#include "skeleton/BoundingBoxAttachment.h"
#include "skeleton/MeshAttachment.h"
#include "skeleton/RegionAttachment.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonBounds.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"
#include "skeleton/Skin.h"
#include "skeleton/Slot.h"
#include "skeleton/SlotData.h"
#include "sprite/Sprite.h"

namespace {

constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;

bool Finite(float v) { return std::isfinite(v); }

// A float held to the int32 range and truncated towards zero; 0 for NaN.
int64_t Whole(float v) {
  if (!(v == v)) return 0;
  if (v > 2147483647.0f) return 2147483647;
  if (v < -2147483648.0f) return -2147483648LL;
  // Within range the cast truncates toward zero, so -2.7 gives -2.
  return static_cast<int64_t>(v);
}

// True when the point is inside any polygon from the last bounds update; unlike
// spSkeletonBounds_containsPoint it does not report which attachment.
bool InsideAny(spSkeletonBounds* bounds, float x, float y) {
  for (int i = 0; i < bounds->count; ++i)
    if (spPolygon_containsPoint(bounds->polygons[i], x, y)) return true;
  return false;
}

bool CrossesAny(spSkeletonBounds* bounds, float x1, float y1, float x2, float y2) {
  for (int i = 0; i < bounds->count; ++i)
    if (spPolygon_intersectsSegment(bounds->polygons[i], x1, y1, x2, y2)) return true;
  return false;
}

// Twice the signed area of the triangle e, f, p: its sign tells on which side of the directed edge
// from e to f the point lies, and zero means on the line. Example: e (0,0), f (1,0), p (0,1) gives
// 1.
float Side(float ex, float ey, float fx, float fy, float px, float py) {
  return (fx - ex) * (py - ey) - (fy - ey) * (px - ex);
}

// World vertices of a vertex attachment in a memory-manager block the caller frees.
float* WorldVertices(spVertexAttachment* attachment, spSlot* slot) {
  const int length = attachment->worldVerticesLength;
  // No vertices give no block, so callers return before freeing.
  if (length <= 0) return nullptr;
  auto* world =
      static_cast<float*>(MemoryManager::Alloc(static_cast<size_t>(length) * sizeof(float), __FILE__, __LINE__, false));
  spVertexAttachment_computeWorldVertices(attachment, slot, 0, length, world, 0, 2);
  return world;
}

// Whether a slot of an active bone shows a bounding-box attachment, read without posing.
bool ShowsBoundingBox(const spSkeleton* skeleton) {
  // Reads the slots' attachments and bone activity as the last pose left them.
  for (int i = 0; i < skeleton->slotsCount; ++i) {
    const spSlot* slot = skeleton->slots[i];
    if (slot->bone->active && slot->attachment != nullptr && slot->attachment->type == SP_ATTACHMENT_BOUNDING_BOX)
      return true;
  }
  return false;
}

}  // namespace

bool CSkeletonInstance::ComputeBoundingBox(tagQZRECT* box, float frame, float x, float y, float xscale, float yscale,
                                           float angle) {
  // Bounds without polygons give no box and leave the pose, the clock and the events alone. The
  // one exception is a skeleton never posed whose slots show a bounding box: its bounds were never
  // measured, and posing it gives the box of its current frame before anything has drawn it.
  if (m_skeleton == nullptr || m_bounds == nullptr) return false;
  if (m_bounds->count <= 0 && (m_posed || !ShowsBoundingBox(m_skeleton))) return false;
  Hold hold(this);
  SetAnimationTransform(frame, x, y, xscale, yscale, angle, CSkeletonSprite::ms_drawInstance, nullptr);
  // The pose may hide every polygon: there is then no box to write.
  if (m_bounds->count <= 0) return false;
  // Adding 0.5 before Whole, which truncates toward zero, rounds non-negative values to nearest:
  // minX 3.6 gives 4, while a negative value such as -3.6 gives -3.
  box->left = static_cast<float>(Whole(m_bounds->minX + 0.5f));
  box->top = static_cast<float>(Whole(m_bounds->minY + 0.5f));
  box->right = static_cast<float>(Whole(m_bounds->maxX + 0.5f));
  box->bottom = static_cast<float>(Whole(m_bounds->maxY + 0.5f));
  return true;
}

bool CSkeletonInstance::GetBoundingBox(float& minX, float& minY, float& maxX, float& maxY) {
  if (m_skeleton == nullptr || m_bounds == nullptr || m_bounds->count <= 0) return false;
  // Recomputes world transforms and the bounds from the current animation state without applying a
  // new frame or transform; count must already be positive from an earlier update.
  spSkeleton_updateWorldTransform(m_skeleton);
  spSkeletonBounds_update(m_bounds, m_skeleton, 1);
  if (m_bounds->count <= 0) return false;
  minX = m_bounds->minX;
  minY = m_bounds->minY;
  maxX = m_bounds->maxX;
  maxY = m_bounds->maxY;
  return true;
}

int CSkeletonInstance::GetNumBoundingBoxAttachments() {
  if (m_skeleton == nullptr || m_bounds == nullptr) return 0;
  // Refreshes the bounds from the bones' current world transforms without recomputing them.
  spSkeletonBounds_update(m_bounds, m_skeleton, 1);
  return m_bounds->count;
}

bool CSkeletonInstance::GetBoundingBoxAttachment(int index, const char** name, int* count, float* points) {
  if (m_skeleton == nullptr || m_bounds == nullptr || index < 0 || index >= m_bounds->count) return false;
  // The name is taken from the previous update's list, before the refresh below.
  if (name != nullptr) *name = m_bounds->boundingBoxes[index]->super.super.name;
  spSkeleton_updateWorldTransform(m_skeleton);
  spSkeletonBounds_update(m_bounds, m_skeleton, 1);
  // The refresh may shrink count, so the index is checked again.
  if (index >= m_bounds->count) return false;
  const spPolygon* polygon = m_bounds->polygons[index];
  // count receives points, half the floats; points must have room for polygon->count floats.
  if (count != nullptr) *count = polygon->count / 2;
  if (points != nullptr) std::memcpy(points, polygon->vertices, static_cast<size_t>(polygon->count) * sizeof(float));
  return true;
}

bool CSkeletonInstance::PointCollision(float frame, float x, float y, float xscale, float yscale, float angle, float px,
                                       float py) {
  if (m_bounds == nullptr) return false;
  Hold hold(this);
  SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  return InsideAny(m_bounds, px, py);
}

bool CSkeletonInstance::LineCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                                      float y1, float x2, float y2) {
  if (m_bounds == nullptr) return false;
  Hold hold(this);
  SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  return CrossesAny(m_bounds, x1, y1, x2, y2);
}

bool CSkeletonInstance::RectangleCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                           float x1, float y1, float x2, float y2) {
  if (m_bounds == nullptr) return false;
  Hold hold(this);
  SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  // Tests the diagonal from (x1,y1) to (x2,y2) and then the four sides; for (0,0)-(10,5) the sides
  // run (0,0)-(10,0), (10,0)-(10,5), (10,5)-(0,5) and (0,5)-(0,0). A hit needs a polygon edge to
  // cross one of these segments.
  return CrossesAny(m_bounds, x1, y1, x2, y2) || CrossesAny(m_bounds, x1, y1, x2, y1) ||
         CrossesAny(m_bounds, x2, y1, x2, y2) || CrossesAny(m_bounds, x2, y2, x1, y2) ||
         CrossesAny(m_bounds, x1, y2, x1, y1);
}

bool CSkeletonInstance::SkeletonCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                          CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                                          float otherXscale, float otherYscale, float otherAngle) {
  if (m_bounds == nullptr || other == nullptr || other->m_bounds == nullptr) return false;
  Hold hold(this), holdOther(other);
  SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  // Both skeletons are posed before either's polygons are read.
  other->SetAnimationTransform(otherFrame, otherX, otherY, otherXscale, otherYscale, otherAngle, nullptr, nullptr);
  const spSkeletonBounds* theirs = other->m_bounds;
  // Every edge of every polygon of the other skeleton, including the closing edge from its last
  // point to its first, is tested against all of this skeleton's polygons; the first crossing ends
  // the search.
  for (int p = 0; p < theirs->count; ++p) {
    const spPolygon* polygon = theirs->polygons[p];
    const int points = polygon->count / 2;
    // A polygon without a whole point has no edge.
    if (polygon->count <= 1) continue;
    const float* v = polygon->vertices;
    for (int k = 0; k < points; ++k) {
      const int next = (k + 1) % points;
      if (CrossesAny(m_bounds, v[2 * k], v[2 * k + 1], v[2 * next], v[2 * next + 1])) return true;
    }
  }
  return false;
}

bool CSkeletonInstance::SpriteCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                        CSprite* sprite, tagQZRECT* spriteBox, int spriteFrame, float spriteX,
                                        float spriteY, float spriteXscale, float spriteYscale, float spriteAngle) {
  if (m_bounds == nullptr) return false;
  Hold hold(this);
  SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  // These checks come after the pose, so an early return here still leaves the skeleton posed.
  if (sprite == nullptr || sprite->m_numb < 1 || spriteBox == nullptr || m_bounds->count <= 0) return false;
  // A zero scale would divide by zero in the pixel mapping below.
  if (!Finite(spriteX) || !Finite(spriteY) || !Finite(spriteAngle) || spriteXscale == 0 || spriteYscale == 0)
    return false;
  sprite->UnpackWADMask(spriteFrame);
  const CMask* mask = nullptr;
  if (sprite->m_numMasks > 0 && sprite->m_pMasks != nullptr) {
    // The frame picks the mask modulo the mask count, kept non-negative: frame -1 with 4 masks
    // gives 3.
    int index = spriteFrame % sprite->m_numMasks;
    if (index < 0) index += sprite->m_numMasks;
    mask = &sprite->m_pMasks[index];
  }
  // Only whole pixels in the overlap of the skeleton's box and the sprite's box are tested; an
  // empty overlap ends the test.
  const int64_t left = Whole(std::max(m_bounds->minX, spriteBox->left));
  const int64_t right = Whole(std::min(m_bounds->maxX, spriteBox->right));
  const int64_t top = Whole(std::max(m_bounds->minY, spriteBox->top));
  const int64_t bottom = Whole(std::min(m_bounds->maxY, spriteBox->bottom));
  if (right < left || bottom < top) return false;
  // Each pixel is mapped into the sprite's image by rotating by the negative sprite angle about
  // the sprite position, dividing by the scale and adding the origin.
  const float c = std::cos(-spriteAngle * kRadiansPerDegree), s = std::sin(-spriteAngle * kRadiansPerDegree);
  const int64_t width = sprite->m_width, height = sprite->m_height;
  for (int64_t i = left; i <= right; ++i) {
    for (int64_t j = top; j <= bottom; ++j) {
      const float dx = static_cast<float>(i) - spriteX, dy = static_cast<float>(j) - spriteY;
      const int64_t mx = Whole(static_cast<float>(sprite->m_xOrigin) + (c * dx + s * dy) / spriteXscale);
      const int64_t my = Whole(static_cast<float>(sprite->m_yOrigin) + (c * dy - s * dx) / spriteYscale);
      // Pixels mapping outside the image miss; with a mask, a zero byte or an index past its size
      // also misses, and without one any pixel within the image counts as solid.
      if (mx < 0 || my < 0 || mx >= width || my >= height) continue;
      if (mask != nullptr) {
        const int64_t at = my * width + mx;
        if (mask->m_pMaskData == nullptr || at >= mask->m_Size || mask->m_pMaskData[at] == 0) continue;
      }
      // A solid sprite pixel hits only when it also lies inside one of the skeleton's polygons.
      if (InsideAny(m_bounds, static_cast<float>(i), static_cast<float>(j))) return true;
    }
  }
  return false;
}

bool CSkeletonInstance::EllipseCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                         tagQZRECT* ellipse) {
  if (m_bounds == nullptr || m_skeleton == nullptr || ellipse == nullptr) return false;
  Hold hold(this);
  SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  if (m_bounds->count <= 0 || !Finite(x) || !Finite(y) || !Finite(angle) || xscale == 0 || yscale == 0) return false;
  const spSkeletonBounds* b = m_bounds;
  // w and h are the size of the skeleton's box; ox and oy are the skeleton position's offset from
  // the box's minimum corner.
  const float w = b->maxX - b->minX, h = b->maxY - b->minY;
  const float ox = m_skeleton->x - b->minX, oy = m_skeleton->y - b->minY;
  // Only pixels in the overlap of the skeleton's box and the ellipse's rectangle are scanned.
  const int64_t i0 = Whole(std::max(b->minX, ellipse->left)), i1 = Whole(std::min(b->maxX, ellipse->right));
  const int64_t j0 = Whole(std::max(b->minY, ellipse->top)), j1 = Whole(std::min(b->maxY, ellipse->bottom));
  if (i1 < i0 || j1 < j0) return false;
  const float cx = (ellipse->left + ellipse->right) / 2, cy = (ellipse->top + ellipse->bottom) / 2;
  const float rx = (ellipse->right - ellipse->left) / 2, ry = (ellipse->bottom - ellipse->top) / 2;
  // A pixel is inside when ((i-cx)/rx)^2 + ((j-cy)/ry)^2 is at most 1; for the rectangle
  // (0,0)-(10,4) the centre is (5,2) with radii 5 and 2, and pixel (10,2) gives exactly 1.
  auto inEllipse = [&](int64_t i, int64_t j) {
    const float u = (static_cast<float>(i) - cx) / rx, v = (static_cast<float>(j) - cy) / ry;
    return u * u + v * v <= 1;
  };
  // With unit scale and no rotation the pixel is compared against the box at offset kx, ky without
  // trigonometry; otherwise it is rotated by the negative angle about (x, y), divided by the scale
  // and shifted by ox, oy into the box's frame.
  const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
  const int64_t kx = Whole(x - ox - 0.5f), ky = Whole(y - oy - 0.5f);
  const float c = std::cos(-angle * kRadiansPerDegree), s = std::sin(-angle * kRadiansPerDegree);
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      if (!inEllipse(i, j)) continue;
      if (plain) {
        if (static_cast<float>(i - kx) < 0 || static_cast<float>(i - kx) >= w || static_cast<float>(j - ky) < 0 ||
            static_cast<float>(j - ky) >= h)
          continue;
      } else {
        const float dx = static_cast<float>(i) - x, dy = static_cast<float>(j) - y;
        const float mx = std::floor((c * dx + s * dy) / xscale + ox), my = std::floor((c * dy - s * dx) / yscale + oy);
        if (!(mx >= 0 && mx < w && my >= 0 && my < h)) continue;
      }
      // The box checks only narrow the scan; a hit still needs the pixel inside a polygon.
      if (InsideAny(m_bounds, static_cast<float>(i), static_cast<float>(j))) return true;
    }
  }
  return false;
}

// ---- The slot hit test ----

bool CSkeletonSprite::PointInRegion(spSlot* slot, float px, float py) {
  // GetSlotsAtWorldPos calls this only for region attachments, so the cast matches the
  // attachment's type.
  auto* region = reinterpret_cast<spRegionAttachment*>(slot->attachment);
  float c[8];
  spRegionAttachment_computeWorldVertices(region, slot->bone, c, 0, 2);
  // The four corners come out in order 0 to 3; the point must lie strictly on the positive side of
  // edges 0-1, 2-3, 1-2 and 3-0, so a point on an edge misses.
  return Side(c[0], c[1], c[2], c[3], px, py) > 0 && Side(c[4], c[5], c[6], c[7], px, py) > 0 &&
         Side(c[2], c[3], c[4], c[5], px, py) > 0 && Side(c[6], c[7], c[0], c[1], px, py) > 0;
}

bool CSkeletonSprite::PointInMesh(spSlot* slot, float px, float py) {
  auto* mesh = reinterpret_cast<spMeshAttachment*>(slot->attachment);
  float* v = WorldVertices(&mesh->super, slot);
  if (v == nullptr) return false;
  bool hit = false;
  const int length = mesh->super.worldVerticesLength;
  // Stops at the first triangle that holds the point; index pairs outside the world vertices are
  // skipped.
  for (int t = 0; t + 2 < mesh->trianglesCount && !hit; t += 3) {
    const int a = mesh->triangles[t] * 2, b = mesh->triangles[t + 1] * 2, c = mesh->triangles[t + 2] * 2;
    if (a + 1 >= length || b + 1 >= length || c + 1 >= length) continue;
    // Strictly positive on all three edges, so only triangles whose corners wind that way can
    // report a hit.
    hit = Side(v[a], v[a + 1], v[b], v[b + 1], px, py) > 0 && Side(v[b], v[b + 1], v[c], v[c + 1], px, py) > 0 &&
          Side(v[c], v[c + 1], v[a], v[a + 1], px, py) > 0;
  }
  MemoryManager::Free(v);
  return hit;
}

bool CSkeletonSprite::PointInBoundingBox(spSlot* slot, float px, float py) {
  auto* box = reinterpret_cast<spBoundingBoxAttachment*>(slot->attachment);
  float* v = WorldVertices(&box->super, slot);
  if (v == nullptr) return false;
  const int points = box->super.worldVerticesLength / 2;
  // An empty polygon never hits; otherwise the point must be strictly on the negative side of
  // every edge, the opposite sign to the region and mesh tests, including the closing edge from
  // the last point to the first.
  bool hit = points > 0;
  for (int k = 0; k < points && hit; ++k) {
    const int next = (k + 1) % points;
    hit = Side(v[2 * k], v[2 * k + 1], v[2 * next], v[2 * next + 1], px, py) < 0;
  }
  MemoryManager::Free(v);
  return hit;
}

void CSkeletonSprite::GetSlotsAtWorldPos(CInstance* instance, const char* animation, const char* skin, float frame,
                                         float x, float y, float xscale, float yscale, float angle, float px, float py,
                                         CDS_List* list) {
  if (list == nullptr) return;
  // Cleared first, so an early return leaves an empty list.
  list->Clear();
  // Switches bones to y-down before any posing below.
  spBone_setYDown(1);
  CSkeletonInstance* own = instance != nullptr ? instance->SkeletonAnimation() : nullptr;
  CSkeletonInstance::Hold hold(own);
  CSkeletonInstance* temporary = nullptr;
  if (own != nullptr) {
    // The instance's own skeleton changes animation only when the name is found in its data;
    // otherwise it keeps its current one.
    if (animation != nullptr && own->Data() != nullptr && spSkeletonData_findAnimation(own->Data(), animation) != nullptr)
      own->SelectAnimation(animation);
  } else {
    if (m_pSkeletonData == nullptr) return;
    // Without an instance skeleton, a temporary one is built from this sprite's data and given the
    // default skin when none is named; it is deleted at the end.
    temporary = new CSkeletonInstance(this);
    temporary->SelectAnimation(animation);
    if (skin == nullptr && m_pSkeletonData->defaultSkin != nullptr) skin = m_pSkeletonData->defaultSkin->name;
  }
  CSkeletonInstance& skeleton = own != nullptr ? *own : *temporary;
  if (skin != nullptr) skeleton.SelectSkin(skin);
  spSkeleton* posed = skeleton.Skeleton();
  if (posed != nullptr) {
    skeleton.SetAnimationTransform(frame, x, y, xscale, yscale, angle, instance, nullptr);
    // Walks the draw order from last to first so the topmost slot is listed first; every slot
    // whose attachment holds the point is listed, not just the top one.
    for (int i = posed->slotsCount - 1; i >= 0; --i) {
      spSlot* slot = posed->drawOrder[i];
      if (slot->attachment == nullptr) continue;
      bool hit = false;
      switch (slot->attachment->type) {
        case SP_ATTACHMENT_REGION: hit = PointInRegion(slot, px, py); break;
        case SP_ATTACHMENT_MESH: hit = PointInMesh(slot, px, py); break;
        case SP_ATTACHMENT_BOUNDING_BOX: hit = PointInBoundingBox(slot, px, py); break;
        // Other attachment types never hit.
        default: break;
      }
      if (!hit) continue;
      RValue name{};
      name.kind = VALUE_UNDEFINED;
      // The slot's name becomes a string value added to the list, and the local value is then
      // released.
      QZCreateString(&name, slot->data->name);
      list->Add(&name);
      FREE_RValue(&name);
    }
  }
  delete temporary;
}
