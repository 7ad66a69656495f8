// The operations that keep an instance's derived state consistent: motion (direction, speed and
// their components, friction and gravity), the bounding box in room coordinates, and the image
// index and sprite rules. Every change to what the box depends on sets the box-out-of-date bit
// and marks the instance dirty in the collision index.
//
// Angles are degrees, direction 0 pointing right and growing counter-clockwise on screen (y grows
// downward); converted with 3.1415927 / 180. After each conversion between the two forms of
// motion a result within 0.0001 of a whole number becomes that number, so axis-aligned motion is
// exact.
#include <cmath>
#include <utility>

#include "core/Profiler.h"
#include "room/RoomWorld.h"
#include "run/CollisionIndex.h"
#include "run/CollisionQuery.h"
#include "run/Instance.h"
#include "run/InstanceCollision.h"
#include "run/Options.h"
#include "skeleton/SkeletonInstance.h"

namespace {

constexpr double kPi = 3.1415927;
constexpr double kDegToRad = kPi / 180.0;

double Snap(double v) {
  double whole = std::nearbyint(v);
  return std::fabs(v - whole) < 0.0001 ? whole : v;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

void CInstance::MarkBoxDirty() {
  i_flags |= INSTANCE_FLAG_BBOX_DIRTY;
  Collision_ShapeChanged(this);
  CollisionMarkDirty(this);
}

void CInstance::SetPosition(float x, float y) {
  if (i_pSkeleton == nullptr && x == i_x && y == i_y) return;
  i_x = x;
  i_y = y;
  MarkBoxDirty();
}

void CInstance::SetDirection(float direction) {
  float d = std::fmod(direction, 360.0f);
  if (d < 0.0f) d += 360.0f;
  i_direction = d;
  Compute_Speed2();
}

void CInstance::SetSpeed(float speed) {
  if (speed == i_speed) return;
  i_speed = speed;
  Compute_Speed2();
}

void CInstance::SetHspeed(float hspeed) {
  if (hspeed == i_hspeed) return;
  i_hspeed = hspeed;
  Compute_Speed1();
}

void CInstance::SetVspeed(float vspeed) {
  if (vspeed == i_vspeed) return;
  i_vspeed = vspeed;
  Compute_Speed1();
}

void CInstance::Compute_Speed1() {
  double direction;
  if (i_hspeed == 0.0f) {
    direction = i_vspeed > 0.0f ? 270.0 : (i_vspeed < 0.0f ? 90.0 : 0.0);
  } else {
    double a = std::atan2(static_cast<double>(i_vspeed), static_cast<double>(i_hspeed)) * 180.0 / kPi;
    direction = a <= 0.0 ? -a : 360.0 - a;
  }
  direction = std::fmod(Snap(direction), 360.0);
  i_direction = static_cast<float>(direction);
  double h = i_hspeed;
  double v = i_vspeed;
  i_speed = static_cast<float>(Snap(std::sqrt(h * h + v * v)));
  MarkBoxDirty();
}

void CInstance::Compute_Speed2() {
  double radians = static_cast<double>(i_direction) * kDegToRad;
  i_hspeed = static_cast<float>(Snap(static_cast<double>(i_speed) * std::cos(radians)));
  i_vspeed = static_cast<float>(Snap(-static_cast<double>(i_speed) * std::sin(radians)));
  MarkBoxDirty();
}

void CInstance::AddTo_Speed(float direction, float amount) {
  double radians = static_cast<double>(direction) * kDegToRad;
  i_hspeed = static_cast<float>(i_hspeed + amount * std::cos(radians));
  i_vspeed = static_cast<float>(i_vspeed - amount * std::sin(radians));
  Compute_Speed1();
}

void CInstance::Adapt_Speed() {
  if (i_friction != 0.0f && i_speed != 0.0f) {
    float s = i_speed;
    float n = s > 0.0f ? s - i_friction : s + i_friction;
    if ((s > 0.0f && n < 0.0f) || (s < 0.0f && n > 0.0f)) {
      i_speed = 0.0f;
      Compute_Speed2();
    } else if (n != s) {
      i_speed = n;
      Compute_Speed2();
    }
  }
  if (i_gravity != 0.0f) {
    double radians = static_cast<double>(i_gravitydir) * kDegToRad;
    i_hspeed = static_cast<float>(i_hspeed + i_gravity * std::cos(radians));
    i_vspeed = static_cast<float>(i_vspeed - i_gravity * std::sin(radians));
    Compute_Speed1();
  }
}

void CInstance::SetPathPosition(float position) { PathState()->path_position = Clamp01(position); }

void CInstance::SetPathPositionPrevious(float position) { PathState()->path_positionprevious = Clamp01(position); }

void CInstance::Compute_BoundingBox(bool updateTree) {
  ProfileScope profile(TYPE_ENGINE, ePRF_Compute_BoundingBox);
  tagQZRECT old = i_bbox;
  // A box brought up to date was counted as changed when it was marked out of date; one recomputed
  // without that mark is counted here (Collision_ShapeChanged).
  const bool wasDirty = (i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0;
  // A skeleton animation's box is its posed bounding polygons' box, wherever the box is asked for
  // (entering the collision index included); the mask's box only when the pose has none.
  const CSprite* own = i_pSkeleton != nullptr ? nullptr : Sprite_Data(i_spriteindex);
  if ((i_pSkeleton != nullptr || (own != nullptr && own->m_spriteType == 2)) && Compute_SkeletonBox()) {
    if (updateTree) CollisionUpdate(this, old);
    return;
  }
  CSprite* sprite = Sprite_Data(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
  if (sprite == nullptr) {
    i_bbox = tagQZRECT{i_x, i_y, i_x, i_y};
    i_flags &= ~(INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_PRECISE);
    if (!wasDirty) Collision_ShapeChanged(this);
    return;
  }
  const bool compat = g_Collision_Compatibilty_Mode;
  const float L = sprite->m_bbox.left, T = sprite->m_bbox.top, R = sprite->m_bbox.right, B = sprite->m_bbox.bottom;
  const float ox = static_cast<float>(sprite->m_xOrigin), oy = static_cast<float>(sprite->m_yOrigin);
  const float xs = i_imagescalex, ys = i_imagescaley;
  tagQZRECT box;
  if (i_imageangle == 0.0f) {
    box.left = (L - ox) * xs + i_x;
    box.right = box.left + (R - L + 1.0f) * xs;
    box.top = (T - oy) * ys + i_y;
    box.bottom = box.top + (B - T + 1.0f) * ys;
    if (compat) {
      box.left = std::nearbyint(box.left);
      box.right = std::nearbyint(box.right);
      box.top = std::nearbyint(box.top);
      box.bottom = std::nearbyint(box.bottom);
    }
    if (box.left > box.right) std::swap(box.left, box.right);
    if (box.top > box.bottom) std::swap(box.top, box.bottom);
    if (compat) {
      box.right -= 1.0f;
      box.bottom -= 1.0f;
    }
  } else {
    const float l = (std::fmin(L, R) - ox) * xs, r = (std::fmax(L, R) - ox + 1.0f) * xs;
    const float t = (std::fmin(T, B) - oy) * ys, b = (std::fmax(T, B) - oy + 1.0f) * ys;
    const double a = static_cast<double>(i_imageangle) * kDegToRad;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    box.left = i_x + std::fmin(l * c, r * c) + std::fmin(t * s, b * s);
    box.right = i_x + std::fmax(l * c, r * c) + std::fmax(t * s, b * s);
    box.top = i_y + std::fmin(t * c, b * c) - std::fmax(l * s, r * s);
    box.bottom = i_y + std::fmax(t * c, b * c) - std::fmin(l * s, r * s);
    if (compat) {
      box.left = std::nearbyint(box.left);
      box.right = std::nearbyint(box.right) - 1.0f;
      box.top = std::nearbyint(box.top);
      box.bottom = std::nearbyint(box.bottom) - 1.0f;
    }
  }
  i_bbox = box;
  i_flags &= ~(INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_PRECISE);
  if (sprite->m_preciseCollision) i_flags |= INSTANCE_FLAG_PRECISE;
  if (!wasDirty) Collision_ShapeChanged(this);
  if (updateTree) CollisionUpdate(this, old);
}

void CInstance::UpdateUntransformedFlag() {
  if (i_imagescalex == 1.0f && i_imagescaley == 1.0f && i_imageangle == 0.0f && i_imagealpha == 1.0f &&
      i_imageblend == 0xFFFFFF)
    i_flags |= INSTANCE_FLAG_UNTRANSFORMED;
  else
    i_flags &= ~INSTANCE_FLAG_UNTRANSFORMED;
}

void CInstance::SetImageScaleX(float scale) {
  if (scale == i_imagescalex) return;
  i_imagescalex = scale;
  UpdateUntransformedFlag();
  MarkBoxDirty();
}

void CInstance::SetImageScaleY(float scale) {
  if (scale == i_imagescaley) return;
  i_imagescaley = scale;
  UpdateUntransformedFlag();
  MarkBoxDirty();
}

void CInstance::SetImageAngle(float angle) {
  if (angle == i_imageangle) return;
  i_imageangle = angle;
  UpdateUntransformedFlag();
  MarkBoxDirty();
}

void CInstance::Set_MaskIndex(int mask) {
  if (mask == i_maskindex) return;
  i_maskindex = mask;
  MarkBoxDirty();
}

void CInstance::SetSpriteIndex(int sprite) {
  if (sprite == i_spriteindex) return;
  i_lastFrameCount = -1.0f;
  i_spriteindex = sprite;
  RoomWorld_DrawablesChanged();
  CSprite* data = Sprite_Data(sprite);
  int frames = data != nullptr ? data->m_numb : 0;
  if (data != nullptr) {
    FreeSkeletonAnimation();
    SkeletonAnimation();
  }
  if (std::floor(i_imageindex) >= static_cast<float>(frames)) SetImageIndexExt(0.0f);
  MarkBoxDirty();
}

void CInstance::SetImageIndexExt(float index) {
  // Sprites driven by a sequence also keep a sequence position; no sprite here has a sequence
  // until the sequences unit exists.
  i_imageindex = index;
}

float CInstance::GetImageIndex() {
  // A skeleton's frame count changes with its animation: the index keeps its place in it.
  CSprite* sprite = i_pSkeleton != nullptr ? Sprite_Data(i_spriteindex) : nullptr;
  if (sprite == nullptr) return i_imageindex;
  const float n = sprite->m_spriteType == 2 ? i_pSkeleton->FrameCount(sprite, 0) : static_cast<float>(sprite->m_numb);
  if (n > 0) {
    if (i_lastFrameCount <= 0) i_lastFrameCount = n;
    if (i_lastFrameCount != n) {
      const float ratio = n / i_lastFrameCount;
      i_imageindex *= ratio;
      i_pSkeleton->m_lastFrame = std::trunc(i_pSkeleton->m_lastFrame * ratio);
      i_lastFrameCount = n;
    }
  }
  return i_imageindex;
}

int CInstance::GetImageNumber() const {
  CSprite* sprite = Sprite_Data(i_spriteindex);
  if (sprite == nullptr) return 0;
  if (sprite->m_spriteType == 2) {
    CSkeletonInstance* skeleton = const_cast<CInstance*>(this)->SkeletonAnimation();
    return skeleton != nullptr ? static_cast<int>(skeleton->FrameCount(sprite, 0)) : 0;
  }
  return sprite->m_numb;
}

bool CInstance::HasSkeletonAnimation() const {
  if (i_pSkeleton != nullptr) return true;
  const CSprite* sprite = Sprite_Data(i_spriteindex);
  return sprite != nullptr && sprite->m_spriteType == 2;
}

CSkeletonInstance* CInstance::SkeletonAnimation() {
  if (i_pSkeleton != nullptr || !HasSkeletonAnimation()) return i_pSkeleton;
  i_pSkeleton = new CSkeletonInstance(Sprite_Data(i_spriteindex)->m_pSkeletonSprite);
  return i_pSkeleton;
}

void CInstance::FreeSkeletonAnimation() {
  CSkeletonInstance::Release(i_pSkeleton);
  i_pSkeleton = nullptr;
}
