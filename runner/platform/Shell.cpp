// Platform shell services with their least behaviour; see Shell.h. The per-step platform hook and
// the platform variables belong to the platform family (Zuva_Functions.cpp), the push queue to
// Push.cpp.
#include "platform/Shell.h"

void ProcessMessages() {}
