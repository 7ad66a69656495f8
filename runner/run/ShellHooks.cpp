// The platform shell's hooks into run; see ShellHooks.h.
#include "run/ShellHooks.h"

#include "data/SaveStream.h"

void WriteNoVirtualKeys(IBuffer* buffer) {
  SaveWriter w(buffer);
  w.S32(852);
  w.S32(0);
}

ShellRunHooks g_ShellRunHooks;
