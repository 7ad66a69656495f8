// The level bars: a small whole number shown as a row of segments lit from the left, the options
// screen's two volume bars (oOptionsVolumeLevel, ten segments) and the upgrade screen's three
// skill-level bars (oPrepareUpgradeLevel, eight). Each concrete bar only says where its number
// comes from.
#pragma once

#include "Hub.h"

namespace levelbar {

// spaceBetween 4, numLevels as given, currentLevel 0.
void Create(const kql::Self& s, int segments);
// Segment i at x + i * (sprite_width + spaceBetween): frame 1 while currentLevel is above i, else
// frame 0, with the instance's scales, angle, blend and alpha. image_index is left at the last
// segment's frame.
void Draw(const kql::Self& s);
// An upgrade bar's number: the level of the slot's equipped skill.
void FollowEquippedLevel(const kql::Self& s, hub::SlotNo slot);

}  // namespace levelbar
