// The physics built-ins of the world, the fixtures and the bodies (physics_world_*,
// physics_fixture_*, physics_apply_*, physics_mass_properties, physics_test_overlap,
// physics_remove_fixture and the per-body fixture getters and setters): each reads and checks its
// arguments, converts room pixels to metres with the current room's world, and reports failures
// through QZError. Main thread only.
#pragma once

// Registers the physics names in their fixed order (the run's physics family).
void InitPhysicsFunctions();
