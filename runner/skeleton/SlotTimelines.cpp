// The slot timelines: colours (light, and the dark colour of two-colour tinting), the attachment
// shown and the deformed vertices. A slot timeline does nothing while its slot's bone is inactive.
// The RGBA and two-colour kinds set and mix the light colour (and set the dark one at full
// weight) through the clamping colour operations; the RGB and alpha kinds and the dark colour's
// mixing write channels unclamped.
#include "skeleton/Animation.h"
#include "skeleton/Attachment.h"
#include "skeleton/Bone.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Slot.h"
#include "skeleton/SlotData.h"
#include "skeleton/VertexAttachment.h"
#include "skeleton/extension.h"

namespace {

// The slot index is used without a range check. An inactive bone yields null, and every apply
// function returns on null.
spSlot* ActiveSlot(spSkeleton* skeleton, int slotIndex) {
  spSlot* slot = skeleton->slots[slotIndex];
  return slot->bone->active ? slot : nullptr;
}

// Channels [first, first + count) of c moved towards target by alpha, unclamped.
void Mix(spColor* c, const spColor* target, float alpha, int first, int count) {
  // The loops index r, g, b, a as four consecutive floats, so channel 3 is alpha.
  float* channel = &c->r;
  const float* to = &target->r;
  // For example, a channel at 0.2 moving towards 1 with alpha 0.5 becomes 0.6. Values outside 0..1
  // stay as they are.
  for (int i = first; i < first + count; i++) channel[i] += (to[i] - channel[i]) * alpha;
}

void Copy(spColor* c, const spColor* source, int first, int count) {
  float* channel = &c->r;
  const float* from = &source->r;
  for (int i = first; i < first + count; i++) channel[i] = from[i];
}

// The dark colour of the two-colour kinds, towards the key (r2, g2, b2) after the first frame.
void ApplyDark(spSlot* slot, bool beforeFirst, const spColor& key, float alpha, int blend) {
  spColor* dark = slot->darkColor;
  const spColor* setup = slot->data->darkColor;
  // The dark colour is handled only when both the slot and its setup data have one.
  if (!dark || !setup) return;
  // Before the first frame, SETUP snaps to the setup colour, FIRST moves towards it by alpha, and
  // the other blends leave the colour alone. Only r, g and b are touched.
  if (beforeFirst) {
    if (blend == SP_MIX_BLEND_SETUP) Copy(dark, setup, 0, 3);
    else if (blend == SP_MIX_BLEND_FIRST) Mix(dark, setup, alpha, 0, 3);
    return;
  }
  // At full weight the key is set directly, whatever the blend.
  if (alpha == 1) {
    spColor_setFromFloats3(dark, key.r, key.g, key.b);
    return;
  }
  // SETUP restarts the mix from the setup value instead of the current one. For example, with
  // setup 0, current 0.8, key 1 and alpha 0.5, SETUP gives 0.5 while REPLACE gives 0.9.
  if (blend == SP_MIX_BLEND_SETUP) Copy(dark, setup, 0, 3);
  Mix(dark, &key, alpha, 0, 3);
}

// The light colour: channels [first, first + count) (RGBA 0..4, RGB 0..3, alpha 3..4), clamped
// through the colour operations when clamp is set.
void ApplyLight(spColor* color, const spColor* setup, bool beforeFirst, const spColor& key, float alpha, int blend,
                int first, int count, bool clamp) {
  if (beforeFirst) {
    if (blend == SP_MIX_BLEND_SETUP) Copy(color, setup, first, count);
    else if (blend == SP_MIX_BLEND_FIRST) {
      // The clamped path adds to all four channels. Clamp is only passed true together with
      // channels 0..4, so this matches the requested range.
      if (clamp) {
        spColor_addFloats(color, (setup->r - color->r) * alpha, (setup->g - color->g) * alpha,
                          (setup->b - color->b) * alpha, (setup->a - color->a) * alpha);
      } else {
        Mix(color, setup, alpha, first, count);
      }
    }
    return;
  }
  if (alpha == 1) {
    // This uses the same clamping split as before the first frame.
    if (clamp) spColor_setFromFloats(color, key.r, key.g, key.b, key.a);
    else Copy(color, &key, first, count);
    return;
  }
  if (blend == SP_MIX_BLEND_SETUP) Copy(color, setup, first, count);
  if (clamp) {
    spColor_addFloats(color, (key.r - color->r) * alpha, (key.g - color->g) * alpha, (key.b - color->b) * alpha,
                      (key.a - color->a) * alpha);
  } else {
    Mix(color, &key, alpha, first, count);
  }
}

// Every colour kind: the frame's values by kind, then the light and dark colours.
void ApplyColor(spTimeline* timeline, spSkeleton* skeleton, float, float time, spEventArray*, float alpha, int blend,
                int) {
  spSlot* slot = ActiveSlot(skeleton, ((spSlotCurveTimeline*)timeline)->slotIndex);
  if (!slot) return;
  spCurveTimeline* curve = (spCurveTimeline*)timeline;
  const float* frames = timeline->frames->items;
  // Before the first frame, light and dark stay zero and are never read, because ApplyLight and
  // ApplyDark return before touching the key.
  bool beforeFirst = time < frames[0];
  spColor light = {0, 0, 0, 0}, dark = {0, 0, 0, 0};
  if (!beforeFirst) {
    int i = _spTimeline_search(frames, timeline->frameCount, timeline->frameEntries, time);
    float v[7];
    // frameEntries is 1 + values, so v gets every value of the frame. v is sized 7 for RGBA2, the
    // largest kind. For example, an RGB2 frame fills v[0..5] as r, g, b, r2, g2, b2.
    for (int k = 1; k < timeline->frameEntries; k++) v[k - 1] = _spCurveTimeline_getValue(curve, time, i, k);
    // Channels a kind lacks are left at zero. They are never written, because the channel range
    // passed below excludes them.
    switch (timeline->type) {
      case SP_TIMELINE_ALPHA: light.a = v[0]; break;
      case SP_TIMELINE_RGB: light = {v[0], v[1], v[2], 0}; break;
      case SP_TIMELINE_RGB2: light = {v[0], v[1], v[2], 0}; dark = {v[3], v[4], v[5], 0}; break;
      case SP_TIMELINE_RGBA2: light = {v[0], v[1], v[2], v[3]}; dark = {v[4], v[5], v[6], 0}; break;
      default: light = {v[0], v[1], v[2], v[3]}; break;
    }
  }
  const spColor* setup = &slot->data->color;
  // Alpha writes channel 3 and RGB and RGB2 write channels 0..3, all unclamped. RGBA and RGBA2
  // write 0..4, clamped.
  switch (timeline->type) {
    case SP_TIMELINE_ALPHA: ApplyLight(&slot->color, setup, beforeFirst, light, alpha, blend, 3, 1, false); break;
    case SP_TIMELINE_RGB: ApplyLight(&slot->color, setup, beforeFirst, light, alpha, blend, 0, 3, false); break;
    case SP_TIMELINE_RGB2:
      ApplyLight(&slot->color, setup, beforeFirst, light, alpha, blend, 0, 3, false);
      ApplyDark(slot, beforeFirst, dark, alpha, blend);
      break;
    case SP_TIMELINE_RGBA2:
      ApplyLight(&slot->color, setup, beforeFirst, light, alpha, blend, 0, 4, true);
      ApplyDark(slot, beforeFirst, dark, alpha, blend);
      break;
    default: ApplyLight(&slot->color, setup, beforeFirst, light, alpha, blend, 0, 4, true); break;
  }
}

// Each frame holds its time followed by the values. The property ids put the property kind in the
// high 32 bits and the slot in the low 32. The RGB id is left out only for the alpha kind, so
// RGBA2 gets three ids and alpha gets one. No dispose function is given.
spSlotCurveTimeline* CreateColor(int frameCount, int bezierCount, int slotIndex, int type, int values,
                                 bool withAlpha, bool withDark) {
  spSlotCurveTimeline* self = SP_CALLOC(spSlotCurveTimeline, 1);
  spPropertyId ids[3];
  int count = 0;
  // The unsigned cast keeps a negative slot index from sign-extending over the kind bits when it
  // is widened.
  if (type != SP_TIMELINE_ALPHA) ids[count++] = ((spPropertyId)SP_PROPERTY_RGB << 32) | (unsigned)slotIndex;
  if (withAlpha) ids[count++] = ((spPropertyId)SP_PROPERTY_ALPHA << 32) | (unsigned)slotIndex;
  if (withDark) ids[count++] = ((spPropertyId)SP_PROPERTY_RGB2 << 32) | (unsigned)slotIndex;
  _spCurveTimeline_init(&self->super, frameCount, 1 + values, bezierCount, ids, count, type, nullptr, ApplyColor,
                        _spCurveTimeline_setBezier);
  self->slotIndex = slotIndex;
  return self;
}

void SetAttachment(spSkeleton* skeleton, spSlot* slot, const char* name) {
  // A null name clears the slot.
  spSlot_setAttachment(slot, name ? spSkeleton_getAttachmentForSlotIndex(skeleton, slot->data->index, name) : nullptr);
}

// Alpha is ignored because attachments are switched, not mixed.
void ApplyAttachment(spTimeline* timeline, spSkeleton* skeleton, float, float time, spEventArray*, float, int blend,
                     int direction) {
  spAttachmentTimeline* self = (spAttachmentTimeline*)timeline;
  spSlot* slot = ActiveSlot(skeleton, self->slotIndex);
  if (!slot) return;
  const float* frames = timeline->frames->items;
  // When mixing out, or before the first frame, the slot returns to its setup attachment only for
  // SETUP, or for FIRST while mixing in. Otherwise it is left as it is.
  if (direction == SP_MIX_DIRECTION_OUT || time < frames[0]) {
    bool resets = blend == SP_MIX_BLEND_SETUP || (direction == SP_MIX_DIRECTION_IN && blend == SP_MIX_BLEND_FIRST);
    if (resets) SetAttachment(skeleton, slot, slot->data->attachmentName);
    return;
  }
  // With one float per frame, the search result indexes the name array directly. A null name
  // empties the slot.
  SetAttachment(skeleton, slot, self->attachmentNames[_spTimeline_search(frames, timeline->frameCount, 1, time)]);
}

void DisposeAttachment(spTimeline* timeline) {
  spAttachmentTimeline* self = (spAttachmentTimeline*)timeline;
  for (int i = 0; i < timeline->frameCount; i++) SP_FREE(self->attachmentNames[i]);
  SP_FREE(self->attachmentNames);
}

void ApplyDeform(spTimeline* timeline, spSkeleton* skeleton, float, float time, spEventArray*, float alpha, int blend,
                 int) {
  spDeformTimeline* self = (spDeformTimeline*)timeline;
  spSlot* slot = ActiveSlot(skeleton, self->slotIndex);
  // The timeline acts only while the slot shows a vertex attachment whose deform attachment is
  // this timeline's. Attachments that share a deform attachment therefore share the timeline.
  if (!slot || !slot->attachment || !spAttachment_isVertexAttachment(slot->attachment)) return;
  if (((spVertexAttachment*)slot->attachment)->deformAttachment != self->attachment) return;

  const spVertexAttachment* attachment = self->attachment;
  // Weighted frames hold offsets from zero. Unweighted frames hold absolute positions, with the
  // setup vertices as their base.
  const bool weighted = attachment->bones != nullptr;
  const float* setup = attachment->vertices;
  const int n = self->frameVertexCount;
  // When the buffer is too small it is replaced by n zero-filled floats, and the old values are
  // not carried over.
  if (slot->deformCount < n && slot->deformCapacity < n) {
    SP_FREE(slot->deform);
    slot->deform = SP_CALLOC(float, n);
    slot->deformCapacity = n;
  }
  // An empty deform has nothing to mix from, so it is treated as SETUP, which writes every value
  // from the base.
  if (slot->deformCount == 0) blend = SP_MIX_BLEND_SETUP;
  float* deform = slot->deform;
  const float* frames = timeline->frames->items;

  // Before the first frame, SETUP (or FIRST at full weight) drops the deform values. FIRST at
  // partial weight moves them towards the base. For example, a value of 4 with setup 2 and alpha
  // 0.25 becomes 3.5.
  if (time < frames[0]) {
    if (blend == SP_MIX_BLEND_SETUP || (blend == SP_MIX_BLEND_FIRST && alpha == 1)) {
      slot->deformCount = 0;
    } else if (blend == SP_MIX_BLEND_FIRST) {
      slot->deformCount = n;
      for (int i = 0; i < n; i++) deform[i] += weighted ? -deform[i] * alpha : (setup[i] - deform[i]) * alpha;
    }
    return;
  }

  slot->deformCount = n;
  const float* prev;
  const float* next = nullptr;
  float percent = 0;
  // Past the last frame, that frame's vertices are held. Otherwise the curve gives the fraction
  // between the frame and the next one.
  if (time >= frames[timeline->frameCount - 1]) {
    prev = self->frameVertices[timeline->frameCount - 1];
  } else {
    int frame = _spTimeline_search(frames, timeline->frameCount, 1, time);
    percent = _spDeformTimeline_getCurvePercent(self, time, frame);
    prev = self->frameVertices[frame];
    next = self->frameVertices[frame + 1];
  }
  for (int i = 0; i < n; i++) {
    // For example, prev 1, next 3 and percent 0.25 give 1.5.
    float v = next ? prev[i] + (next[i] - prev[i]) * percent : prev[i];
    float base = weighted ? 0 : setup[i];  // what a weighted frame's offsets are relative to
    // At full weight, ADD stacks the frame's offset from the base onto the current value, and
    // every other blend replaces it.
    if (alpha == 1) {
      deform[i] = blend == SP_MIX_BLEND_ADD ? deform[i] + v - base : v;
      continue;
    }
    switch (blend) {
      // SETUP mixes from the base: base 2, v 6 and alpha 0.5 give 4. FIRST and REPLACE mix from
      // the current value, and ADD adds a partial offset.
      case SP_MIX_BLEND_SETUP: deform[i] = base + (v - base) * alpha; break;
      case SP_MIX_BLEND_FIRST:
      case SP_MIX_BLEND_REPLACE: deform[i] += (v - deform[i]) * alpha; break;
      case SP_MIX_BLEND_ADD: deform[i] += (v - base) * alpha; break;
    }
  }
}

void DisposeDeform(spTimeline* timeline) {
  spDeformTimeline* self = (spDeformTimeline*)timeline;
  // Each frame's own vertex copy is freed, then the frame array and the curve array.
  for (int i = 0; i < timeline->frameCount; i++) SP_FREE(self->frameVertices[i]);
  SP_FREE(self->frameVertices);
  spFloatArray_dispose(self->super.curves);
}

}  // namespace

// The values per frame are 4 for RGBA, 3 for RGB, 1 for alpha, 7 for RGBA2 and 6 for RGB2. This is
// the order ApplyColor unpacks them in.
spRGBATimeline* spRGBATimeline_create(int frameCount, int bezierCount, int slotIndex) {
  return CreateColor(frameCount, bezierCount, slotIndex, SP_TIMELINE_RGBA, 4, true, false);
}
spRGBTimeline* spRGBTimeline_create(int frameCount, int bezierCount, int slotIndex) {
  return CreateColor(frameCount, bezierCount, slotIndex, SP_TIMELINE_RGB, 3, false, false);
}
spAlphaTimeline* spAlphaTimeline_create(int frameCount, int bezierCount, int slotIndex) {
  return CreateColor(frameCount, bezierCount, slotIndex, SP_TIMELINE_ALPHA, 1, true, false);
}
spRGBA2Timeline* spRGBA2Timeline_create(int frameCount, int bezierCount, int slotIndex) {
  return CreateColor(frameCount, bezierCount, slotIndex, SP_TIMELINE_RGBA2, 7, true, true);
}
spRGB2Timeline* spRGB2Timeline_create(int frameCount, int bezierCount, int slotIndex) {
  return CreateColor(frameCount, bezierCount, slotIndex, SP_TIMELINE_RGB2, 6, false, true);
}

void spRGBATimeline_setFrame(spRGBATimeline* self, int frame, float time, float r, float g, float b, float a) {
  const float values[] = {r, g, b, a};
  _spCurveTimeline_setFrameValues(&self->super, frame, time, values);
}
void spRGBTimeline_setFrame(spRGBTimeline* self, int frame, float time, float r, float g, float b) {
  const float values[] = {r, g, b};
  _spCurveTimeline_setFrameValues(&self->super, frame, time, values);
}
void spRGBA2Timeline_setFrame(spRGBA2Timeline* self, int frame, float time, float r, float g, float b, float a,
                              float r2, float g2, float b2) {
  const float values[] = {r, g, b, a, r2, g2, b2};
  _spCurveTimeline_setFrameValues(&self->super, frame, time, values);
}
void spRGB2Timeline_setFrame(spRGB2Timeline* self, int frame, float time, float r, float g, float b, float r2,
                             float g2, float b2) {
  const float values[] = {r, g, b, r2, g2, b2};
  _spCurveTimeline_setFrameValues(&self->super, frame, time, values);
}

// Each frame is just a time. The names live in a parallel array that starts zero-filled.
spAttachmentTimeline* spAttachmentTimeline_create(int frameCount, int slotIndex) {
  spAttachmentTimeline* self = SP_CALLOC(spAttachmentTimeline, 1);
  spPropertyId id = ((spPropertyId)SP_PROPERTY_ATTACHMENT << 32) | (unsigned)slotIndex;
  _spTimeline_init(&self->super, frameCount, 1, &id, 1, SP_TIMELINE_ATTACHMENT, DisposeAttachment, ApplyAttachment,
                   nullptr);
  self->slotIndex = slotIndex;
  self->attachmentNames = SP_CALLOC(char*, frameCount);
  return self;
}

void spAttachmentTimeline_setFrame(spAttachmentTimeline* self, int frame, float time, const char* attachmentName) {
  self->super.frames->items[frame] = time;
  // The name is stored as the timeline's own copy.
  SP_STRSET(self->attachmentNames[frame], attachmentName);
}

spDeformTimeline* spDeformTimeline_create(int frameCount, int frameVertexCount, int bezierCount, int slotIndex,
                                          spVertexAttachment* attachment) {
  spDeformTimeline* self = SP_CALLOC(spDeformTimeline, 1);
  // The kind goes in the high 32 bits, the slot in bits 16 and up, and the attachment id in the
  // low bits. Two deform timelines on one slot therefore differ by attachment.
  spPropertyId id = ((spPropertyId)SP_PROPERTY_DEFORM << 32) |
                    (((spPropertyId)(unsigned)slotIndex << 16) | (unsigned)attachment->id);
  _spCurveTimeline_init(&self->super, frameCount, 1, bezierCount, &id, 1, SP_TIMELINE_DEFORM, DisposeDeform,
                        ApplyDeform, _spDeformTimeline_setBezier);
  self->frameVertexCount = frameVertexCount;
  self->frameVertices = SP_CALLOC(float*, frameCount);
  self->slotIndex = slotIndex;
  self->attachment = attachment;
  return self;
}

// Any earlier copy for the frame is freed first. The new copy is frameVertexCount floats long, and
// a null input leaves the frame null.
void spDeformTimeline_setFrame(spDeformTimeline* self, int frame, float time, const float* vertices) {
  self->super.super.frames->items[frame] = time;
  SP_FREE(self->frameVertices[frame]);
  self->frameVertices[frame] = nullptr;
  if (!vertices) return;
  float* copy = SP_MALLOC(float, self->frameVertexCount);
  for (int i = 0; i < self->frameVertexCount; i++) copy[i] = vertices[i];
  self->frameVertices[frame] = copy;
}

// The deform curve holds a percentage from 0 at the frame to 1 at the next instead of a value.
void _spDeformTimeline_setBezier(spTimeline* timeline, int bezier, int frame, float, float time1, float, float cx1,
                                 float cy1, float cx2, float cy2, float time2, float) {
  // The first frameCount floats give each frame's curve type: 0 is linear, 1 is stepped, and 2 or
  // more is a bezier's sample offset plus 2. Each bezier takes 18 floats, which is 9 (time,
  // percent) pairs. For example, with 4 frames, bezier 1 samples from index 22 and its frame
  // stores 24.
  float* curves = ((spCurveTimeline*)timeline)->curves->items;
  int i = timeline->frameCount + bezier * 18;
  curves[frame] = (float)(i + 2);
  // The value arguments are unused. Only the time range and control points feed the sampler.
  float tmpy = (float)(cy2 * 0.03 - cy1 * 0.06);
  float dddy = (float)((cy1 - cy2 + 0.33333333) * 0.018);
  float ddy = (float)(tmpy * 2 + dddy);
  float dy = (float)(cy1 * 0.3 + tmpy + dddy * 0.16666667);
  _spCurveTimeline_sampleBezier(curves, i, time1, cx1, cx2, time2, dy, dy, ddy, dddy);
}

float _spDeformTimeline_getCurvePercent(const spDeformTimeline* self, float time, int frame) {
  const float* curves = self->super.curves->items;
  const float* frames = self->super.super.frames->items;
  int i = (int)curves[frame];
  switch (i) {
    // Linear: with frames at 1 and 3, time 1.5 gives 0.25. Stepped gives 0, which holds the
    // frame's vertices.
    case 0: return (time - frames[frame]) / (frames[frame + 1] - frames[frame]);
    case 1: return 0;
    default: break;
  }
  i -= 2;
  // Before the first sample, the percent runs linearly from 0 at the frame time to that sample.
  if (curves[i] > time) return curves[i + 1] * (time - frames[frame]) / (curves[i] - frames[frame]);
  int n = i + 18;
  // Otherwise the method interpolates between the two samples that bracket the time.
  for (i += 2; i < n; i += 2) {
    if (curves[i] >= time) {
      float x = curves[i - 2], y = curves[i - 1];
      return y + (time - x) / (curves[i] - x) * (curves[i + 1] - y);
    }
  }
  // After the last sample, the percent runs linearly up to 1 at the next frame's time.
  float x = curves[n - 2], y = curves[n - 1];
  return y + (1 - y) * (time - x) / (frames[frame + 1] - x);
}
