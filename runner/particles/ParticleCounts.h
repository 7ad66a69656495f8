// What the rest of the runner asks of the particle tables: how many systems, types and emitters
// are live (debug_event("ResourceCounts")).
#pragma once

int CountParticleSystems();
int CountParticleTypes();
extern int activeParticleEmitters;
