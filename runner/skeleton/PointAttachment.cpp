/*
 * Creates point attachments, copies them, and maps their local point and direction through a
 * bone's world transform. Both compute functions read only the bone's a, b, c, d matrix and world
 * position, so the bone must already be posed.
 */
#include "skeleton/PointAttachment.h"

#include <cmath>

#include "skeleton/Bone.h"
#include "skeleton/extension.h"

namespace {

void Dispose(spAttachment* attachment) {
  _spAttachment_deinit(attachment);
  SP_FREE(attachment);
}

// The copy gets the same name, position, rotation and color.
spAttachment* Copy(spAttachment* attachment) {
  spPointAttachment* self = (spPointAttachment*)attachment;
  spPointAttachment* copy = spPointAttachment_create(attachment->name);
  copy->x = self->x;
  copy->y = self->y;
  copy->rotation = self->rotation;
  copy->color = self->color;
  return &copy->super;
}

}  // namespace

spPointAttachment* spPointAttachment_create(const char* name) {
  spPointAttachment* self = SP_CALLOC(spPointAttachment, 1);
  _spAttachment_init(&self->super, name, SP_ATTACHMENT_POINT, Dispose, Copy);
  return self;
}

void spPointAttachment_computeWorldPosition(spPointAttachment* self, spBone* bone, float* x, float* y) {
  *x = self->x * bone->a + self->y * bone->b + bone->worldX;
  *y = self->x * bone->c + self->y * bone->d + bone->worldY;
}

// Rotates the attachment's unit direction by the bone's matrix and takes the angle in degrees, so
// bone scale and shear can bend it. Example: rotation 90 with a=1, b=0, c=0, d=-1 gives x=0, y=-1,
// which returns -90.
float spPointAttachment_computeWorldRotation(spPointAttachment* self, spBone* bone) {
  float radians = self->rotation * SP_DEG_RAD;
  float cosine = cosf(radians), sine = sinf(radians);
  float x = cosine * bone->a + sine * bone->b;
  float y = cosine * bone->c + sine * bone->d;
  return atan2f(y, x) * SP_RAD_DEG;
}
