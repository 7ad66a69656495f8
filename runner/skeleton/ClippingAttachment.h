// spClippingAttachment: a clipping polygon; clipping stops after endSlot.
#pragma once

#include "skeleton/Color.h"
#include "skeleton/VertexAttachment.h"

struct spSlotData;

struct spClippingAttachment {
  spVertexAttachment super;
  spSlotData* endSlot;  // or null
  spColor color;
};

spClippingAttachment* spClippingAttachment_create(const char* name);
