// Gives the drawing, sprite and skeleton layers what they read of the run loop, the instances and
// the running room (GraphicsHost.h, SpriteHooks.h, SkeletonWorld.h). Called once at start-up.
#pragma once

void GraphicsWorld_Install();
