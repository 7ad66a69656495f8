// Seams through which sprites reach the sequence and skeletal-animation subsystems, which sit above
// this layer. Each subsystem sets its hooks at start-up; while a hook is null the sprite does
// without: a sprite record's sequence is not made (its origin stays the record's), and a skeleton
// sprite gets no skeleton (it reports the skeleton error and draws nothing). The sprite built-ins
// read the calling instance through g_SpriteWorld, whose entries are never null, and the running
// room's size through the drawing layer's g_DrawWorld. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class CInstance;
class QZObjectBase;
class CSequence;
class CSkeletonSprite;
class CSprite;

struct SpriteSequenceHooks {
  // A sequence read from a sequence record of the data file; null when it cannot be read.
  CSequence* (*load)(const uint8_t* record, uint8_t* fileBase) = nullptr;
  // The sequence's origin.
  void (*origin)(CSequence* sequence, float* x, float* y) = nullptr;
  // Deletes the sequence (and takes it out of the collector's roots when they hold it).
  void (*release)(CSequence* sequence) = nullptr;
  // Adds what sprite_get_info shows of the sequence to the info struct: its message keys
  // ("messages") and the keys of its frame track ("frame_info").
  void (*addInfo)(CSequence* sequence, QZObjectBase* info) = nullptr;
};

struct SpriteSkeletonHooks {
  // A skeleton from a sprite record's skeletal payload: the size bytes at payload are all that lies
  // inside the record. The texts are descrambled in place. A payload that cannot be read gives a
  // skeleton without data (error says why); null only when nothing is installed.
  CSkeletonSprite* (*create)(uint8_t* payload, size_t size) = nullptr;
  // A skeleton from the ".json" file at path and the ".atlas" file beside it; null without data.
  CSkeletonSprite* (*createFromFile)(const char* path) = nullptr;
  void (*destroy)(CSkeletonSprite* skeleton) = nullptr;
  // Whether the skeleton reader, the skeleton data and the atlas all exist.
  bool (*hasData)(CSkeletonSprite* skeleton) = nullptr;
  int (*numAtlasTextures)(CSkeletonSprite* skeleton) = nullptr;
  int (*atlasTextureID)(CSkeletonSprite* skeleton, int index) = nullptr;
  // Draws the sprite's skeleton at an image index: for an instance (null for none) the image is
  // wrapped into its animation's frame count and the instance is the one being drawn meanwhile.
  void (*draw)(CSprite* sprite, CInstance* instance, float image, float x, float y, float xscale, float yscale,
               float angle, uint32_t colour, float alpha) = nullptr;
  // Why this skeleton has no data ("" when it has).
  const char* (*error)(CSkeletonSprite* skeleton) = nullptr;
  // Adds what sprite_get_info shows of the skeleton's setup data to the info struct.
  void (*addInfo)(CSkeletonSprite* skeleton, QZObjectBase* info) = nullptr;
};

// What draw_self draws with: the instance's sprite and image fields.
struct SpriteDrawState {
  int sprite;
  float image;
  float x, y;
  float xscale, yscale;
  float angle;  // degrees
  uint32_t blend;
  float alpha;
};

struct SpriteWorldHooks {
  // The instance's image_index (0 for null or when nothing is installed).
  float (*imageIndex)(CInstance* self);
  // The instance's drawing fields; false for null.
  bool (*drawState)(CInstance* self, SpriteDrawState* out);
  // After a sprite's origin or box changed: marks the running room's instances drawn with it (not
  // those using it only as their mask) for a new box and collision index entry.
  void (*markUsers)(int sprite);
};

extern SpriteSequenceHooks g_SpriteSequenceHooks;
extern SpriteWorldHooks g_SpriteWorld;
extern SpriteSkeletonHooks g_SpriteSkeletonHooks;
