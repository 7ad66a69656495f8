// Game-wide flags that the value runtime reads and the higher layers set: whether the game loop
// runs, whether the runner is headless, and the data file's runtime generation. They live here so
// that the collector, the script objects and the text helpers can read them without reaching up.
// Main thread only.
#pragma once

extern bool Run_Running;  // the game has started and not yet ended (set by the main loop)
extern bool g_bHeadless;  // "-headless": no window, no splash, no error window, no collection
extern bool g_isVesk;     // the data file's runtime generation is above 1 (set by the header reader)
