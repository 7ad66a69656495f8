// spRegionAttachment: a textured quad placed in its bone's space. offset holds the four corners
// (bottom-left, upper-left, upper-right, bottom-right) precomputed by updateOffset; world vertices
// and uvs come out in the order bottom-right, bottom-left, upper-left, upper-right.
#pragma once

#include "skeleton/Attachment.h"
#include "skeleton/Color.h"

struct spBone;

struct spRegionAttachment {
  spAttachment super;
  char* path;
  float x, y, scaleX, scaleY, rotation, width, height;
  spColor color;
  void* rendererObject;  // the atlas region; not owned
  int regionOffsetX, regionOffsetY;
  int regionWidth, regionHeight;
  int regionOriginalWidth, regionOriginalHeight;
  float offset[8];
  float uvs[8];
};

spRegionAttachment* spRegionAttachment_create(const char* name);
void spRegionAttachment_setUVs(spRegionAttachment* self, float u, float v, float u2, float v2, float degrees);
void spRegionAttachment_updateOffset(spRegionAttachment* self);
void spRegionAttachment_computeWorldVertices(spRegionAttachment* self, spBone* bone, float* worldVertices,
                                             int offset, int stride);
