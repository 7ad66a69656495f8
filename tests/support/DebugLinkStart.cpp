// See DebugLinkStart.h.
#include "support/DebugLinkStart.h"

#include "net/DebuggerLink.h"

// Starts the debugger link through Debug_StartLink, with its flag set to true.
void TestSupport_StartDebugLink() { Debug_StartLink(true); }
