/*
 * Builds region attachments: textured quads whose four local corners are precomputed once by
 * updateOffset and then mapped per frame through a bone by computeWorldVertices. setUVs fills the
 * texture coordinates in the same corner order that computeWorldVertices writes, so the two arrays
 * line up vertex by vertex.
 */
#include "skeleton/RegionAttachment.h"

#include <cmath>
#include <cstring>

#include "skeleton/Bone.h"
#include "skeleton/extension.h"

namespace {

// Indices of each corner's x and y within offset.
enum { BLX = 0, BLY, ULX, ULY, URX, URY, BRX, BRY };

void Dispose(spAttachment* attachment) {
  spRegionAttachment* self = (spRegionAttachment*)attachment;
  _spAttachment_deinit(attachment);
  SP_FREE(self->path);
  SP_FREE(self);
}

// The path string is duplicated so each attachment frees its own; rendererObject is shared by
// pointer.
spAttachment* Copy(spAttachment* attachment) {
  spRegionAttachment* self = (spRegionAttachment*)attachment;
  spRegionAttachment* copy = spRegionAttachment_create(attachment->name);
  copy->path = SP_STRDUP(self->path);
  copy->x = self->x;
  copy->y = self->y;
  copy->scaleX = self->scaleX;
  copy->scaleY = self->scaleY;
  copy->rotation = self->rotation;
  copy->width = self->width;
  copy->height = self->height;
  copy->color = self->color;
  copy->rendererObject = self->rendererObject;
  copy->regionOffsetX = self->regionOffsetX;
  copy->regionOffsetY = self->regionOffsetY;
  copy->regionWidth = self->regionWidth;
  copy->regionHeight = self->regionHeight;
  copy->regionOriginalWidth = self->regionOriginalWidth;
  copy->regionOriginalHeight = self->regionOriginalHeight;
  memcpy(copy->offset, self->offset, sizeof(self->offset));
  memcpy(copy->uvs, self->uvs, sizeof(self->uvs));
  return &copy->super;
}

}  // namespace

// Defaults are unit scale and opaque white; every other field starts zeroed.
spRegionAttachment* spRegionAttachment_create(const char* name) {
  spRegionAttachment* self = SP_CALLOC(spRegionAttachment, 1);
  self->scaleX = 1;
  self->scaleY = 1;
  self->color = {1, 1, 1, 1};
  _spAttachment_init(&self->super, name, SP_ATTACHMENT_REGION, Dispose, Copy);
  return self;
}

// Only exactly 90 degrees selects the rotated layout; any other value is treated as unrotated.
void spRegionAttachment_setUVs(spRegionAttachment* self, float u, float v, float u2, float v2, float degrees) {
  float* uvs = self->uvs;
  if (degrees == 90) {
    uvs[0] = u2; uvs[1] = v;   // bottom-right
    uvs[2] = u2; uvs[3] = v2;  // bottom-left
    uvs[4] = u;  uvs[5] = v2;  // upper-left
    uvs[6] = u;  uvs[7] = v;   // upper-right
  } else {
    uvs[0] = u2; uvs[1] = v2;
    uvs[2] = u;  uvs[3] = v2;
    uvs[4] = u;  uvs[5] = v;
    uvs[6] = u2; uvs[7] = v;
  }
}

// regionScale maps packed region pixels to attachment units, and the region offsets account for
// trimmed whitespace. Example: width 100, regionOriginalWidth 50 and scaleX 1 give regionScaleX 2;
// regionOffsetX 5 gives localX 10-50=-40, and regionWidth 40 gives localX2 40. The corners are
// then rotated and moved by x, y.
void spRegionAttachment_updateOffset(spRegionAttachment* self) {
  float regionScaleX = self->width / (float)self->regionOriginalWidth * self->scaleX;
  float regionScaleY = self->height / (float)self->regionOriginalHeight * self->scaleY;
  float localX = (float)self->regionOffsetX * regionScaleX - self->width * 0.5f * self->scaleX;
  float localY = (float)self->regionOffsetY * regionScaleY - self->height * 0.5f * self->scaleY;
  float localX2 = localX + (float)self->regionWidth * regionScaleX;
  float localY2 = localY + (float)self->regionHeight * regionScaleY;
  float radians = self->rotation * SP_DEG_RAD;
  float cosine = cosf(radians), sine = sinf(radians);
  float x = self->x, y = self->y;
  float* o = self->offset;
  auto corner = [&](int at, float px, float py) {
    o[at] = px * cosine - py * sine + x;
    o[at + 1] = px * sine + py * cosine + y;
  };
  corner(BLX, localX, localY);
  corner(ULX, localX, localY2);
  corner(URX, localX2, localY2);
  corner(BRX, localX2, localY);
}

// Needs updateOffset to have run. Writes four x, y pairs starting at offset and advancing by
// stride floats each, so out must hold offset+3*stride+2 floats.
void spRegionAttachment_computeWorldVertices(spRegionAttachment* self, spBone* bone, float* out, int offset,
                                             int stride) {
  const float* o = self->offset;
  float a = bone->a, b = bone->b, c = bone->c, d = bone->d, x = bone->worldX, y = bone->worldY;
  const int order[4] = {BRX, BLX, ULX, URX};
  for (int i = 0; i < 4; i++, offset += stride) {
    float px = o[order[i]], py = o[order[i] + 1];
    out[offset] = px * a + py * b + x;
    out[offset + 1] = px * c + py * d + y;
  }
}
