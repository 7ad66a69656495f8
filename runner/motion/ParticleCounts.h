// What the rest of the runner asks of the particle tables: how many systems, types and emitters
// are live (debug_event("ResourceCounts")). The particle subsystem is not built yet: no table
// holds anything, so every count is 0 until it replaces these.
#pragma once

int CountParticleSystems();
int CountParticleTypes();
extern int activeParticleEmitters;
