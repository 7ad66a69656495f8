// The networking hooks' storage; see NetworkHooks.h.
#include "run/NetworkHooks.h"

NetworkRunHooks g_NetworkRunHooks;
