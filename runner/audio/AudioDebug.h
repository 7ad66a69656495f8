// The audio page of the performance overlay ("-audiodebug", audio_debug). Main thread, while the
// overlay draws.
#pragma once

struct OverlayCanvas;

void QZAudioDrawDebug(const OverlayCanvas& canvas);
