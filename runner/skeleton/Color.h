// spColor: four floats, nominally 0..1. Setters that take floats or add clamp every component;
// copies do not.
#pragma once

struct spColor {
  float r, g, b, a;
};

spColor* spColor_create();  // uninitialised
void spColor_dispose(spColor* self);
void spColor_setFromFloats(spColor* self, float r, float g, float b, float a);
void spColor_setFromFloats3(spColor* self, float r, float g, float b);
void spColor_setFromColor(spColor* self, const spColor* other);
void spColor_setFromColor3(spColor* self, const spColor* other);
void spColor_addColor(spColor* self, const spColor* other);
void spColor_addFloats(spColor* self, float r, float g, float b, float a);
void spColor_addFloats3(spColor* self, float r, float g, float b);
// Below 0 becomes 0, above 1 becomes 1; a NaN stays.
void spColor_clamp(spColor* self);
