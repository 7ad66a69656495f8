// Installs what the physics world needs of instances, objects and rooms (motion/PhysicsHooks.h).
// Called once by start-up. Main thread only.
#pragma once

void PhysicsInstanceHooks_Install();
