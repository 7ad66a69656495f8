// The particle counts while no particle table exists; see ParticleCounts.h.
#include "motion/ParticleCounts.h"

int activeParticleEmitters = 0;

int CountParticleSystems() { return 0; }
int CountParticleTypes() { return 0; }
