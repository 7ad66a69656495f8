// The platform shell's hooks into run; see ShellHooks.h.
#include "run/ShellHooks.h"

ShellRunHooks g_ShellRunHooks;
