// spPointAttachment: a named point with a direction in its bone's space.
#pragma once

#include "skeleton/Attachment.h"
#include "skeleton/Color.h"

struct spBone;

struct spPointAttachment {
  spAttachment super;
  float x, y, rotation;
  spColor color;
};

spPointAttachment* spPointAttachment_create(const char* name);
void spPointAttachment_computeWorldPosition(spPointAttachment* self, spBone* bone, float* x, float* y);
// Degrees.
float spPointAttachment_computeWorldRotation(spPointAttachment* self, spBone* bone);
