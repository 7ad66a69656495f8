#include "skeleton/Animation.h"

#include "skeleton/Array.h"
#include "skeleton/extension.h"

void spAnimation_dispose(spAnimation* self) {
  if (self->timelines) spTimelineArray_dispose(self->timelines);
  SP_FREE(self->name);
  SP_FREE(self);
}
