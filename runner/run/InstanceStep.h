// The per-step instance animation and movement. Main thread only.
#pragma once

class CInstance;

// Advances the image index by the image speed (scaled by the sprite's playback speed in the newer
// runtime) and wraps it by one image count, raising Animation End (Other 7) when it wraps.
void Instance_Animate(CInstance* instance);
// Moves the instance's sprite sequence to position (wrapped by its play mode), shows the frame
// there and, unless game code set it, queues the sprite messages passed; Animation End when a
// once-played sequence ends.
void SetNewSequencePosition(CInstance* instance, float position, bool userSet);
// The sequence position that shows an image index of the instance's sprite.
float ConvertImageIndexToSequencePos(CInstance* instance, float imageIndex);
// Friction, gravity and speeds for every instance of the active list (marked ones too); returns
// true when a physics world moved the instances instead.
bool HandleInstanceMovement(bool anyPath);
