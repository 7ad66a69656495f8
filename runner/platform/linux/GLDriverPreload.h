// The OpenGL driver loaded ahead of the window (Platform_PreloadGLDriver, GLContext.h): the window's
// context creation waits here for that load to end.
#pragma once

// Returns once the driver's load has ended (at once when it never started). Main thread only;
// called before the first context is made, so that the driver is never set up from two threads at
// once.
void GLDriverPreload_Wait();
