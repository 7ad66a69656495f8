/*
 * Creates and frees events; an event owns only its string value, which dispose frees while leaving
 * the event data alone.
 */
#include "skeleton/Event.h"

#include "skeleton/extension.h"

spEvent* spEvent_create(spEventData* data, float time) {
  spEvent* self = SP_CALLOC(spEvent, 1);
  self->data = data;
  self->time = time;
  return self;
}

void spEvent_dispose(spEvent* self) {
  SP_FREE(self->stringValue);
  SP_FREE(self);
}
