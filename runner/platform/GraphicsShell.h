// Gives the drawing layer what its display and window built-ins read of the shell
// (g_GraphicsShell, draw/GraphicsHost.h). Called once at start-up.
#pragma once

void GraphicsShell_Install();
