// The run's shared state as the play objects read it: the pause object's freeze flag and the run
// object's death flag, read through the first instance of each (a missing one raises the runner's
// missing-instance error).
#pragma once

#include "GameApi.h"

namespace play {

// timestop of oPause: the game is paused or in a hit pause.
bool TimeStopped(const kql::Self& s);
// isTolvicDead of oDataStore: the hero has been knocked out.
bool HeroDead(const kql::Self& s);
// Either of the two: objects that must hold still end their Step at once.
inline bool Frozen(const kql::Self& s) { return TimeStopped(s) || HeroDead(s); }

// Draws the instance's own sprite as it stands (frame, position, scale, angle, blend, alpha) with
// the palette swap set to row `palette` of the palette sheet `sheet`.
void DrawSelfSwapped(const kql::Self& s, const kql::Value& sheet, const kql::Value& palette);

}  // namespace play
