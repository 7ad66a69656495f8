// Keyboard and mouse state as the rest of the runner sees it. So far only the reset that follows
// an error window; the input tables arrive with the platform shell.
#pragma once

// Clears all pending keyboard and mouse state.
void IO_Clear();
