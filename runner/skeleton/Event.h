// spEvent: one keyed occurrence of an event of the skeleton data, owned by the event timeline
// that fires it; the animation state hands it to listeners by pointer.
#pragma once

struct spEventData;

struct spEvent {
  spEventData* data;  // not owned
  float time;
  int intValue;
  float floatValue;
  char* stringValue;  // owned copy, or null
  float volume;
  float balance;
};

// Zero-filled with the data and time set.
spEvent* spEvent_create(spEventData* data, float time);
void spEvent_dispose(spEvent* self);
