// The particle built-ins (part_type_*, part_system_*, part_particles_*, part_emitter_* and the
// legacy effect_*): each reads its arguments by position and calls one particle operation. Main
// thread only.
#pragma once

// Registers the 61 names in their fixed order (the run's particle family).
void InitParticlesFunctions();
