// libFuzzer target: arbitrary bytes through the skeletal library. The first byte picks the work:
// 0 the JSON tree parser, 1 the atlas reader, 2 the skeleton JSON reader over a small atlas (a
// read that fails must say why), 3 the same read followed by posing: 16 bytes of pose choices
// (skin, local transforms, skeleton scale, triangles to clip) come before the text; 4 the read
// followed by play: 16 bytes of choices drive an animation state on two tracks (set, queue, empty
// and clear its animations with their mixes, flags and thresholds) through 64 frames of random
// steps, each updated, applied and posed. The text has
// no terminator, so that a read past it leaves the block. The library allocates from the C library here, so that
// AddressSanitizer sees each block and LeakSanitizer each leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "skeleton/Animation.h"
#include "skeleton/AnimationState.h"
#include "skeleton/AnimationStateData.h"
#include "skeleton/Atlas.h"
#include "skeleton/Event.h"
#include "skeleton/Bone.h"
#include "skeleton/ClippingAttachment.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonBounds.h"
#include "skeleton/SkeletonClipping.h"
#include "skeleton/Slot.h"
#include "skeleton/Json.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/extension.h"

namespace {

void* PlainMalloc(size_t size, const char*, int) { return malloc(size ? size : 1); }
void* PlainRealloc(void* block, size_t size) { return realloc(block, size ? size : 1); }

const char kAtlas[] =
    "fuzz.png\nsize: 64,64\n"
    "head\n  xy: 0, 0\n  size: 10, 20\n"
    "body\n  xy: 10, 0\n  size: 30, 30\n  rotate: true\n";

constexpr size_t kPoseBytes = 16;

// Poses the skeleton from the choice bytes, clips two triangles by every clipping attachment it
// shows and computes its bounds.
void Pose(spSkeletonData* data, const uint8_t* choice) {
  spSkeleton* skeleton = spSkeleton_create(data);
  if (data->skinsCount > 0) spSkeleton_setSkin(skeleton, data->skins[choice[0] % data->skinsCount]);
  spSkeleton_setSlotsToSetupPose(skeleton);
  skeleton->scaleX = (float)(choice[1] - 128) / 32;
  skeleton->scaleY = (float)(choice[2] - 128) / 32;
  spBone_setYDown(choice[3] & 1);
  for (int i = 0; i < skeleton->bonesCount; i++) {
    spBone* bone = skeleton->bones[i];
    const uint8_t* c = choice + 4 + (i % 6);
    bone->rotation += (float)c[0] * 3;
    bone->x += (float)(c[1] - 128);
    bone->scaleX *= (float)(c[2] - 100) / 50;
    bone->shearY += (float)c[3];
  }
  spSkeleton_updateWorldTransform(skeleton);

  spSkeletonClipping* clipper = spSkeletonClipping_create();
  float vertices[8], uvs[8];
  for (int i = 0; i < 8; i++) {
    vertices[i] = (float)(choice[8 + i] - 128);
    uvs[i] = (float)choice[8 + i] / 255;
  }
  unsigned short triangles[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < skeleton->slotsCount; i++) {
    spSlot* slot = skeleton->drawOrder[i];
    if (slot->attachment && slot->attachment->type == SP_ATTACHMENT_CLIPPING)
      spSkeletonClipping_clipStart(clipper, slot, (spClippingAttachment*)slot->attachment);
    if (spSkeletonClipping_isClipping(clipper)) spSkeletonClipping_clipTriangles(clipper, vertices, 8, triangles, 6, uvs, 2);
    spSkeletonClipping_clipEnd(clipper, slot);
  }
  spSkeletonClipping_clipEnd2(clipper);
  spSkeletonClipping_dispose(clipper);

  spSkeletonBounds* bounds = spSkeletonBounds_create();
  spSkeletonBounds_update(bounds, skeleton, 1);
  spSkeletonBounds_containsPoint(bounds, vertices[0], vertices[1]);
  spSkeletonBounds_intersectsSegment(bounds, vertices[0], vertices[1], vertices[2], vertices[3]);
  spSkeletonBounds_aabbIntersectsSegment(bounds, vertices[0], vertices[1], vertices[2], vertices[3]);
  spSkeletonBounds_dispose(bounds);
  spSkeleton_dispose(skeleton);
  spBone_setYDown(0);
}

// Touches what a listener is handed, so that a freed entry or event shows.
void Listen(spAnimationState*, spEventType type, spTrackEntry* entry, spEvent* event) {
  volatile size_t sink = strlen(entry->animation->name) + (size_t)type;
  if (event) sink = sink + (size_t)event->intValue + (event->stringValue ? strlen(event->stringValue) : 0);
  (void)sink;
}

void Play(spSkeletonData* data, const uint8_t* choice) {
  if (data->animationsCount == 0) return;
  const int n = data->animationsCount;
  spSkeleton* skeleton = spSkeleton_create(data);
  spAnimationStateData* mixes = spAnimationStateData_create(data);
  mixes->defaultMix = (float)choice[0] / 128;
  for (int i = 0; i < 4; i++)
    spAnimationStateData_setMix(mixes, data->animations[choice[i] % n], data->animations[choice[i + 1] % n],
                                (float)(choice[i + 2] % 4) / 4);
  spAnimationState* state = spAnimationState_create(mixes);
  state->listener = Listen;
  for (int step = 0; step < 64; step++) {
    const uint8_t c = (uint8_t)(choice[step % kPoseBytes] ^ (step * 37));
    const int track = c & 1;
    spAnimation* animation = data->animations[(c >> 3) % n];
    spTrackEntry* entry = nullptr;
    switch ((c >> 1) % 8) {
      case 0: entry = spAnimationState_setAnimation(state, track, animation, c & 4); break;
      case 1: entry = spAnimationState_addAnimation(state, track, animation, c & 4, (float)(c >> 5) / 4 - 0.5f); break;
      case 2: spAnimationState_setEmptyAnimation(state, track, (float)(c >> 6) / 4); break;
      case 3: spAnimationState_addEmptyAnimation(state, track, (float)(c >> 6) / 4, (float)(c >> 5) / 8 - 0.3f); break;
      case 4: if (c & 0x80) spAnimationState_clearTrack(state, track); break;
      default: break;
    }
    if (entry) {
      entry->holdPrevious = (c >> 5) & 1;
      entry->reverse = (c >> 6) & (c >> 7) & 1;
      entry->mixBlend = track ? (c >> 2) % 4 : SP_MIX_BLEND_REPLACE;
      entry->eventThreshold = entry->attachmentThreshold = entry->drawOrderThreshold = (float)(c % 3) / 2;
    }
    spAnimationState_update(state, (float)choice[(step + 3) % kPoseBytes] / 255 * 0.4f);
    spAnimationState_apply(state, skeleton);
    spSkeleton_updateWorldTransform(skeleton);
  }
  spAnimationState_dispose(state);
  spAnimationStateData_dispose(mixes);
  spSkeleton_dispose(skeleton);
  spAnimationState_disposeStatics();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  _spSetDebugMalloc(PlainMalloc);
  _spSetRealloc(PlainRealloc);
  _spSetFree(free);
  int work = data[0] % 5;
  size_t skip = work >= 3 ? 1 + kPoseBytes : 1;
  if (size < skip) return 0;
  size_t length = size - skip;
  char* text = (char*)malloc(length ? length : 1);
  memcpy(text, data + skip, length);
  switch (work) {
    case 0:
      Json_dispose(Json_create(text, length));
      break;
    case 1:
      spAtlas_dispose(spAtlas_create(text, (int)length, "dir", nullptr));
      break;
    default: {
      spAtlas* atlas = spAtlas_create(kAtlas, (int)sizeof kAtlas - 1, "", nullptr);
      spSkeletonJson* json = spSkeletonJson_create(atlas);
      spSkeletonData* skeletonData = spSkeletonJson_readSkeletonData(json, text, length);
      if (!skeletonData && !json->error) abort();  // a failure without a message
      if (skeletonData && work == 3) Pose(skeletonData, data + 1);
      if (skeletonData && work == 4) Play(skeletonData, data + 1);
      if (skeletonData) spSkeletonData_dispose(skeletonData);
      spSkeletonJson_dispose(json);
      spAtlas_dispose(atlas);
    }
  }
  free(text);
  return 0;
}
