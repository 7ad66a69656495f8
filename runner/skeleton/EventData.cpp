/*
 * Creates and frees event data; the name is copied at creation, and dispose frees it along with
 * the audio path and string value.
 */
#include "skeleton/EventData.h"

#include "skeleton/extension.h"

spEventData* spEventData_create(const char* name) {
  spEventData* self = SP_CALLOC(spEventData, 1);
  self->name = SP_STRDUP(name);
  return self;
}

void spEventData_dispose(spEventData* self) {
  SP_FREE(self->audioPath);
  SP_FREE(self->stringValue);
  SP_FREE(self->name);
  SP_FREE(self);
}
