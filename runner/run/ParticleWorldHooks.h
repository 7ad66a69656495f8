// Installs what particle systems need of rooms, layers and the run loop (motion/ParticleWorld.h).
// Called once by start-up. Main thread only.
#pragma once

void ParticleWorld_Install();
