// SDL scancodes to the runner's key codes (KeyCodesSDL.cpp).
#pragma once

// The runner key of an SDL scancode, or -1 for a key the runner has no code for; *control receives
// the control character the key types (-1 when it types text).
int RunnerKeyFromScancode(int scancode, int* control);
