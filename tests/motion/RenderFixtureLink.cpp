// The rendering tests' GL fixture (one offscreen window, a frame bracket per test), compiled into
// this test program as well.
#include "render/RenderFixture.cpp"
