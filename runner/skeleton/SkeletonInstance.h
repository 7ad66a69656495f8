// CSkeletonInstance: one instance's side of a skeletal sprite: its posed skeleton, animation state
// with tracks and mixes, bounding polygons and the attachments made for it at run time. The
// instance's image_index is the clock: each pose (SetAnimationTransform) advances the animation
// state by the change of frame since the last pose, in seconds at the frame model's rate, applies
// it and places the skeleton at the given position, scale and angle. Drawing and hit tests also
// make short-lived instances from a sprite's setup data. Main thread only.
#pragma once

#include "skeleton/Color.h"

struct spAnimation;
struct spAnimationState;
struct spAnimationStateData;
struct spAtlas;
struct spAttachment;
struct spSkeleton;
struct spSkeletonBounds;
struct spSkeletonData;
class CDS_List;
class CDS_Map;
class CInstance;
class CSkeletonSprite;
class CSprite;
struct tagQZRECT;

class CSkeletonInstance {
 public:
  explicit CSkeletonInstance(CSkeletonSprite* sprite);
  // A copy of another instance's skeleton: animation of track 0, skin, created attachments, the
  // attachments shown, mixes and pose.
  explicit CSkeletonInstance(CSkeletonInstance* other);
  ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  void SetupSkeletonData(spSkeletonData* data);

  // A pose runs event code (Animation Update, animation events), which may change the instance's
  // sprite and so release this state while the pose, and whoever asked for it, still read it. A
  // hold keeps the state alive for a scope: Release deletes a state nothing holds at once, and one
  // held when the last hold ends. Every pose holds its state; a caller that reads the state after
  // posing it holds it too.
  static void Release(CSkeletonInstance* state);
  // Skeleton states alive: while there are none, no instance holds one to pose, and the walks of
  // long instance lists need not look.
  static int LiveCount() { return ms_live; }
  class Hold {
   public:
    explicit Hold(CSkeletonInstance* state) : m_state(state) {
      if (state != nullptr) ++state->m_holds;
    }
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    CSkeletonInstance* m_state;
  };

  // Animation selection; tracks count from 0. A null name on track 0 means the first animation.
  // True when the new entry mixes from the previous one.
  bool SelectAnimation(const char* name);
  bool SelectAnimationExt(const char* name, int track);
  void SetAnimationMix(const char* from, const char* to, float duration);
  void ClearAnimation(int track);
  // "" for a bad or empty track.
  const char* GetAnimation(int track) const;
  // A null name means the data's default skin.
  void SelectSkin(const char* name);
  const char* GetSkin() const;

  // The frame model: frames of a track (0 for a bad or empty track), the track's time as a frame
  // and back (SetImageIndex returns the new time).
  float FrameCount(CSprite* sprite, int track) const;
  float ImageIndex(int track) const;
  float SetImageIndex(int track, float frame);
  void SetAnimationTransform(float frame, float x, float y, float xscale, float yscale, float angle,
                             CInstance* instance, CSprite* sprite);
  void SetAnimationTransformTime(float time, float x, float y, float xscale, float yscale, float angle);

  // The animation state's event entry point (events reach the instance being drawn or tested).
  static void EventCallback(int track, int type, struct spEvent* event);

  // Slots by name; unknown slots do nothing or give the defaults (colour 0xFFFFFFFF, alpha 1).
  void SetSlotColour(const char* slot, unsigned colour);
  void SetSlotAlpha(const char* slot, float alpha);
  unsigned GetSlotColour(const char* slot) const;
  float GetSlotAlpha(const char* slot) const;
  void GetSlotData(CDS_List* list) const;

  // Attachments: shown from the current skin, then the other skins, then those created at run
  // time (createdOnly: only those).
  void SetAttachment(const char* slot, const char* attachment, bool createdOnly);
  const char* GetAttachment(const char* slot) const;
  const char* FindAttachment(const char* slot, const char* attachment) const;
  void CreateAttachment(const char* name, const char* pageName, int texture, int width, int height, float u, float v,
                        float u2, float v2, float x, float y, float xscale, float yscale, float rotation,
                        spColor colour);
  void CreateAttachment(const char* name, const char* pageName, int texture, int width, int height, float u, float v,
                        float u2, float v2, float x, float y, float xscale, float yscale, float rotation,
                        unsigned colour, float alpha);
  void CreateAttachment(const char* name, CSprite* sprite, int frame, float x, float y, float xscale, float yscale,
                        float rotation, unsigned colour, float alpha);
  int StoreAttachment(spAttachment* attachment, spAtlas* atlas);
  void CloneAttachment(spAttachment* attachment, spAtlas* atlas);

  // Bones by name, read into or written from a ds_map by handle; false for an unknown bone or map.
  bool GetBoneData(const char* bone, int map) const;
  bool SetBoneData(const char* bone, int map);
  bool GetBoneState(const char* bone, int map) const;
  bool SetBoneState(const char* bone, int map);

  // Animation facts by name (0 with a warning for an unknown animation).
  float GetDuration(const char* animation) const;
  int GetFrames(const char* animation) const;
  // The frames of the named event's keys in the animation, a new[] array the caller deletes; null
  // (count 0) with a warning when there are none.
  float* GetAnimationEventFrames(const char* animation, const char* event, int& count) const;

  // Collisions (SkeletonCollision.cpp). The box is the bounding polygons' box, each edge plus 0.5
  // and truncated; false without polygons, and then nothing is posed (but for a skeleton never
  // posed whose slots show a bounding box, which is posed to measure it). Each test poses the
  // skeleton at the frame, position, scale and angle given and is false without polygons;
  // containment without crossing is not a collision for the segment, rectangle and skeleton tests.
  bool ComputeBoundingBox(tagQZRECT* box, float frame, float x, float y, float xscale, float yscale, float angle);
  bool GetBoundingBox(float& minX, float& minY, float& maxX, float& maxY);
  int GetNumBoundingBoxAttachments();
  // The name, vertex count and coordinates (2 x count floats) of polygon index; each out optional.
  bool GetBoundingBoxAttachment(int index, const char** name, int* count, float* points);
  bool PointCollision(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
  bool LineCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                     float x2, float y2);
  bool RectangleCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                          float x2, float y2);
  // The ellipse inscribed in the box.
  bool EllipseCollision(float frame, float x, float y, float xscale, float yscale, float angle, tagQZRECT* ellipse);
  bool SkeletonCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                         CSkeletonInstance* other, float otherFrame, float otherX, float otherY, float otherXscale,
                         float otherYscale, float otherAngle);
  // Against one frame of a bitmap sprite placed with its scale and angle; spriteBox is its box.
  bool SpriteCollision(float frame, float x, float y, float xscale, float yscale, float angle, CSprite* sprite,
                       tagQZRECT* spriteBox, int spriteFrame, float spriteX, float spriteY, float spriteXscale,
                       float spriteYscale, float spriteAngle);

  spSkeleton* Skeleton() const { return m_skeleton; }
  spSkeletonBounds* Bounds() const { return m_bounds; }
  spAnimationState* State() const { return m_animationState; }
  spSkeletonData* Data() const { return m_skeletonData; }

  float m_lastFrame = 0;
  int m_lastDirection = 0;
  bool m_drawCollision = false;
  bool m_timeDirty = false;
  // Set by the first pose that measured the bounds; until then their lack of polygons says nothing.
  bool m_posed = false;
  float m_rootScaleX = 0, m_rootScaleY = 0;
  int m_numCreatedAttachments = 0;
  spAttachment** m_createdAttachments = nullptr;
  spAtlas** m_createdAtlases = nullptr;
  spSkeleton* m_skeleton = nullptr;
  spSkeletonBounds* m_bounds = nullptr;
  spAnimation* m_currentAnimation = nullptr;
  spAnimationState* m_animationState = nullptr;
  spAnimationStateData* m_stateData = nullptr;
  spSkeletonData* m_skeletonData = nullptr;

 private:
  static int ms_live;
  int m_holds = 0;
  bool m_released = false;  // released while held: the last hold deletes it
  // Sets the skin by name and resets the slots when the skeleton's skin is not already it.
  void ApplySkin(const char* name);
  // The named bone and the map of a handle; false when either does not exist.
  bool BoneAndMap(const char* name, int handle, struct spBone** bone, CDS_Map** map) const;
};

// The frame model's rates (see SkeletonInstance.cpp): A with an optional sprite, B, C and D.
float SkeletonRateA(const CSprite* sprite);
float SkeletonRateB();
float SkeletonRateC();
