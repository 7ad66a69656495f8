// The physics built-ins of the world, the fixtures, the bodies and the joints (physics_world_*,
// physics_fixture_*, physics_apply_*, physics_mass_properties, physics_test_overlap,
// physics_remove_fixture, the per-body fixture getters and setters, physics_joint_*, the debug
// drawing) and of the particle world (physics_particle_*): each reads and checks its
// arguments, converts room pixels to metres with the current room's world, and reports failures
// through QZError. Main thread only.
#pragma once

// Registers the physics names in their fixed order (the run's physics family).
void InitPhysicsFunctions();

// Registers the 44 physics particle names after the others (Function_PhysicsParticle.cpp).
void InitPhysicsParticleFunctions();
