// spBoundingBoxAttachment: a hit polygon (its world vertices), used for bounds and collisions.
#pragma once

#include "skeleton/Color.h"
#include "skeleton/VertexAttachment.h"

struct spBoundingBoxAttachment {
  spVertexAttachment super;
  spColor color;
};

spBoundingBoxAttachment* spBoundingBoxAttachment_create(const char* name);
