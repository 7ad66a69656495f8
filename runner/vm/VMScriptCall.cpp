// The out-of-line part of leaving a script call (VMScriptCall.h): releasing arguments that hold
// something. Main thread only.
#include "vm/VMScriptCall.h"

void VM_ReleaseArguments(RValue* args, int n) {
  for (int i = 0; i < n; ++i)
    if (RValue_NeedsRelease(args[i].kind)) FREE_RValue__Pre(&args[i]);
}
