// The property tables of keyframes and of each payload class (TrackKeyProperties.cpp), which their
// constructors hand to the shared prototypes.
#pragma once

#include <cstdint>

#include "sequence/SequenceScriptProperties.h"

SequenceClassProps Keyframe_Props();
// The table of a payload kind (ETrackKeyKind); the generic one ("channel" only) for moments.
SequenceClassProps TrackKey_Props(int32_t keyKind);
