// The game-wide flags; see RuntimeFlags.h.
#include "core/RuntimeFlags.h"

bool Run_Running = false;
bool g_bHeadless = false;
bool g_isVesk = false;
