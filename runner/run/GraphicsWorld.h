// Gives the drawing and sprite layers what their built-ins read of the run loop, the instances and
// the running room's view (GraphicsHost.h, SpriteHooks.h). Called once at start-up.
#pragma once

void GraphicsWorld_Install();
