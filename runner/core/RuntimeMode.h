// The runtime generation the game data asks for. The header chunk's loader sets it once; units of
// every layer read it to choose between the older and the newer behaviour (cameras for every room
// view, surface targets saving the active camera, and so on). Main thread only.
#pragma once

// True for the newer runtime (the header's runtime generation above 1); false until a data file
// says otherwise.
extern bool g_isVesk;
