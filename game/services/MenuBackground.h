// The scrolling background of the menu rooms (the hub and the options screen), set up by their
// creation code.
#pragma once

#include "game/GameApi.h"

// The room's "Background" layer element drawn 64 times its size, not stretched, the layer moving
// 0.5 pixels left and 0.25 pixels up every step; then the menu music, looping.
void StartMenuRoom(const kql::Self& s);
