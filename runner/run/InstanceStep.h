// The per-step instance animation and movement. Main thread only.
#pragma once

class CInstance;

// Advances the image index by the image speed (scaled by the sprite's playback speed in the newer
// runtime) and wraps it by one image count, raising Animation End (Other 7) when it wraps.
void Instance_Animate(CInstance* instance);
// Friction, gravity and speeds for every instance of the active list (marked ones too); returns
// true when a physics world moved the instances instead.
bool HandleInstanceMovement(bool anyPath);
