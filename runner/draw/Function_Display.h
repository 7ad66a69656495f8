// The display and window built-ins: display size, refresh and orientation, the system mouse, frame
// timing and device reset, automatic drawing, the anti-aliasing of vector sprites, and the game
// window (visibility, full screen, caption, cursor, colour, position, size and limits, mouse
// positions in window and view coordinates). Several names exist only so that scripts written for
// other platforms run; they do nothing here. Main thread only.
#pragma once

// Anti-aliasing of vector sprites: on or off, and its amount 0 to 1 (1 at start). Read by vector
// sprite drawing.
extern bool g_SWF_AA;
extern float g_AA_extrascale;

// Registers the display and window rows of the graphics family, in their order.
void InitDisplayFunctions();
// Registers the three vector-sprite anti-aliasing rows, which close the graphics family.
void InitSWFAAFunctions();

void QZKQL_window_set_caption(const char* caption);
