// The room background and view built-in variables (background_colour, background_x[0..7],
// view_xview[0..7] ...), read from and written to the running room. Main thread only.
#pragma once

// Registers the background and view rows (in the table's order, between room_persistent and
// mouse_x).
void InitRoomBackgroundViewVariables();
