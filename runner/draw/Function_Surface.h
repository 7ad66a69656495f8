// The surface built-ins of the graphics family (creating, targeting, drawing, reading, saving and
// copying surfaces). Main thread only.
#pragma once

// Registers the surface rows of the graphics family, in their order.
void InitSurfaceFunctions();
