// The peer of the drawing benchmarks: LÖVE 11.4 on GL 2.1 (SDL's offscreen driver, vsync off, a
// main loop without its sleep, each frame finished by the GL) drawing n moving sprites of 26 x 37
// in an 800 x 600 window, run as its own process.
#pragma once

#include <string>

// LÖVE's mean frame time in milliseconds over 300 frames after 30, for n sprites; negative when
// it cannot run here.
double LoveFrameMs(int n);

// Writes the peer's conf.lua into a game folder: a window of width x height, vsync off, and no
// audio, sound, joystick or physics modules.
void WriteLoveConf(const std::string& dir, int width, int height);
