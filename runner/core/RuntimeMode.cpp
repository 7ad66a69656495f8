// The runtime generation flag; see RuntimeMode.h.
#include "core/RuntimeMode.h"

bool g_isVesk = false;
