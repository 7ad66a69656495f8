// spAnimation: a named set of timelines with a duration, owned by the skeleton data.
#pragma once

struct spTimelineArray;

struct spAnimation {
  char* name;
  float duration;
  spTimelineArray* timelines;  // owned, with the timelines
};

void spAnimation_dispose(spAnimation* self);
