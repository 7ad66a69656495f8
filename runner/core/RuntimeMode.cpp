// The game-wide modes and states; see RuntimeMode.h.
#include "core/RuntimeMode.h"

bool g_isVesk = false;
bool g_bHeadless = false;
bool g_Collision_Compatibilty_Mode = false;
bool Run_Running = false;
