/*
 * Creates, frees, sets, adds and clamps RGBA colours. The adding functions all route through
 * spColor_addFloats3, so its single clamp call covers every add. That includes alpha, which
 * spColor_addFloats adds before handing over the other three.
 */
#include "skeleton/Color.h"

#include "skeleton/extension.h"

spColor* spColor_create() { return SP_MALLOC(spColor, 1); }
void spColor_dispose(spColor* self) { SP_FREE(self); }

void spColor_setFromFloats(spColor* self, float r, float g, float b, float a) {
  *self = {r, g, b, a};
  spColor_clamp(self);
}

// Alpha keeps its value here, but the clamp still runs over all four components, so an
// out-of-range alpha is clamped too.
void spColor_setFromFloats3(spColor* self, float r, float g, float b) {
  self->r = r;
  self->g = g;
  self->b = b;
  spColor_clamp(self);
}

void spColor_setFromColor(spColor* self, const spColor* other) { *self = *other; }

void spColor_setFromColor3(spColor* self, const spColor* other) {
  self->r = other->r;
  self->g = other->g;
  self->b = other->b;
}

void spColor_addColor(spColor* self, const spColor* other) {
  spColor_addFloats(self, other->r, other->g, other->b, other->a);
}

// Alpha must be added before the call, because spColor_addFloats3 does the clamp for all four
// components.
void spColor_addFloats(spColor* self, float r, float g, float b, float a) {
  self->a += a;
  spColor_addFloats3(self, r, g, b);
}

void spColor_addFloats3(spColor* self, float r, float g, float b) {
  self->r += r;
  self->g += g;
  self->b += b;
  spColor_clamp(self);
}

namespace {
float Clamped(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
}  // namespace

void spColor_clamp(spColor* self) {
  self->r = Clamped(self->r);
  self->g = Clamped(self->g);
  self->b = Clamped(self->b);
  self->a = Clamped(self->a);
}
