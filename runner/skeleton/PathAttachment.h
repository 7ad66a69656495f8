// spPathAttachment: a Bezier path (groups of three vertices: control, point, control) that path
// constraints follow, with one length per curve.
#pragma once

#include "skeleton/Color.h"
#include "skeleton/VertexAttachment.h"

struct spPathAttachment {
  spVertexAttachment super;
  int lengthsLength;
  float* lengths;  // owned
  int closed, constantSpeed;
  spColor color;
};

spPathAttachment* spPathAttachment_create(const char* name);
