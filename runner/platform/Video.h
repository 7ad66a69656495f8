// Video playback: one video at a time, decoded frame by frame into a caller's RGBA buffer, without
// sound. Opening makes the player (replacing one already open) and starts playing at once when the
// file holds a video stream; frames are taken as the player's clock passes them, and the last one
// stays available after the end. Only video_status reaches the player from scripts (the other
// video names are bound to the not-supported stub). The backend in platform/<os>/ decodes.
// Main thread only.
#pragma once

#include <cstdint>

// Status: -2 while nothing plays (before opening, after the end, after a failure, or without a
// video stream), 0 while a video plays.
void QZVideoOpen(const char* name);
void QZVideoClose();
// Copies the current frame into bytes (width x height pixels of red, green, blue, alpha, rows top
// first, tightly packed; sized from QZVideoW and QZVideoH). False without a player or before the
// first frame, leaving the bytes untouched. The integer is not used.
bool QZVideoDraw(uint8_t* bytes, int32_t unused);
// The video's natural size; 0 without a player or a video stream.
double QZVideoW();
double QZVideoH();
double QZVideoStatus();
// Kept for the player; no sound is decoded.
void QZVideoSetVolume(double volume);

// The player's clock in microseconds (the runner's clock unless a test sets its own).
extern int64_t (*g_pVideoClock)();
