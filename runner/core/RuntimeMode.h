// Game-wide modes and states that units of every layer read and the higher layers set: the runtime
// generation and the collision compatibility the game data asks for, whether the runner is
// headless, and whether the game loop runs. They live here so that the collector, the script
// objects, the text helpers and the image loaders read them without reaching up. Main thread only.
#pragma once

// True for the newer runtime (the header's runtime generation above 1); false until a data file
// says otherwise. The header chunk's loader sets it once; units choose between the older and the
// newer behaviour by it (cameras for every room view, surface targets saving the active camera,
// and so on).
extern bool g_isVesk;
// "-headless": no window, no splash, no error window, no collection (set by the command line).
extern bool g_bHeadless;
// Collision compatibility (the options chunk's flag): bounding boxes are whole and inclusive, and
// masks and collisions use the older margins. Set by the options loader.
extern bool g_Collision_Compatibilty_Mode;
// The game has started and not yet ended (set by the main loop).
extern bool Run_Running;
