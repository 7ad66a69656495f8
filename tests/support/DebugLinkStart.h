// Starts the debugger link for a test game (games see only the compiled-code interface, so they
// reach the link through here): what a runner that offered a start option would do.
#pragma once

// Debug_StartLink(true): the link listens on the data file header's debugger port.
void TestSupport_StartDebugLink();
