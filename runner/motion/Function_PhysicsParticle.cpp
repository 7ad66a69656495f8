// The physics particle built-ins; see Function_Physics.h.
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "motion/Function_Physics.h"
#include "motion/PhysicsHooks.h"
#include "motion/PhysicsWorld.h"

namespace {

// One registration row. Its field order differs from Function_Add's, so the loop below reorders
// the fields when it calls.
struct ParticleEntry {
  const char* name;
  int argc;
  // The flag is forwarded as Function_Add's fourth argument, and it varies per row. The physics
  // table instead always passes true.
  bool flag;
  TRoutine handler;
};

// The current room's world; without one, reports "<what> The current room does not have a
// physics world representation" and answers null.
CPhysicsWorld* WorldFor(const char* what) {
  // what is passed as a %s argument, so its text is printed literally rather than read as a
  // format.
  CPhysicsWorld* w = g_PhysicsInstanceHooks.roomWorld();
  if (w == nullptr) QZError("%s The current room does not have a physics world representation", what);
  // The world is returned, but every handler in this file discards it and relies only on the
  // report.
  return w;
}

// Each handler ignores its arguments. When preset is true, -1 is written to the result before the
// world check, so those built-ins answer -1 whether or not a world exists. When preset is false,
// the result is left as the caller passed it. In both cases the only other effect is the error
// report when the room has no world.
#define PARTICLE_STUB(handler, what, preset)                                             \
  void handler(RValue& result, CInstance*, CInstance*, int, RValue*) {                  \
    if (preset) Result_Real(result, -1);                                                 \
    WorldFor(what);                                                                      \
  }
// The preset rows are the ones a caller would read a value from: create, count, data, group end,
// group count and the group and particle getters. Setters, deleters, drawing and group building
// leave the result alone.
PARTICLE_STUB(F_PhysicsCreateParticle, "physics_particle_create()", true)
PARTICLE_STUB(F_PhysicsDestroyParticle, "physics_particle_delete()", false)
PARTICLE_STUB(F_PhysicsDestroyParticleRegionCircle, "physics_particle_delete_region_circle()", false)
PARTICLE_STUB(F_PhysicsDestroyParticleRegionBox, "physics_particle_delete_region_box()", false)
PARTICLE_STUB(F_PhysicsDestroyParticleRegionPoly, "physics_particle_delete_region_poly()", false)
PARTICLE_STUB(F_PhysicsSetParticleFlags, "physics_particle_set_flags()", false)
PARTICLE_STUB(F_PhysicsSetParticleCategoryFlags, "physics_particle_set_category_flags()", false)
PARTICLE_STUB(F_PhysicsDrawParticles, "physics_particles_draw()", false)
PARTICLE_STUB(F_PhysicsDrawParticlesExt, "physics_particles_draw()", false)
PARTICLE_STUB(F_PhysicsParticleCount, "physics_particle_count()", true)
PARTICLE_STUB(F_PhysicsParticleData, "physics_particle_data()", true)
PARTICLE_STUB(F_PhysicsParticleDataParticle, "physics_particle_get_data_particle()", true)
PARTICLE_STUB(F_PhysicsBeginParticleGroup, "physics_particle_group_begin()", false)
PARTICLE_STUB(F_PhysicsParticleGroupSetCircle, "physics_particle_group_circle()", false)
PARTICLE_STUB(F_PhysicsParticleGroupSetBox, "physics_particle_group_box()", false)
PARTICLE_STUB(F_PhysicsParticleGroupSetPoly, "physics_particle_group_polygon()", false)
PARTICLE_STUB(F_PhysicsParticleGroupAddPoint, "physics_particle_group_add_point()", false)
PARTICLE_STUB(F_PhysicsEndParticleGroup, "physics_particle_group_end()", true)
PARTICLE_STUB(F_PhysicsJoinParticleGroups, "physics_particle_group_join()", false)
PARTICLE_STUB(F_PhysicsDeleteParticleGroup, "physics_particle_group_delete()", false)
PARTICLE_STUB(F_PhysicsParticleGroupCount, "physics_particle_group_count()", true)
PARTICLE_STUB(F_PhysicsParticleDataGroup, "physics_particle_group_get_data()", true)
PARTICLE_STUB(F_PhysicsParticleGroupMass, "physics_particle_group_get_mass()", true)
PARTICLE_STUB(F_PhysicsParticleGroupInertia, "physics_particle_group_get_inertia()", true)
PARTICLE_STUB(F_PhysicsParticleGroupCentreX, "physics_particle_group_get_centre_x()", true)
PARTICLE_STUB(F_PhysicsParticleGroupCentreY, "physics_particle_group_get_centre_y()", true)
PARTICLE_STUB(F_PhysicsParticleGroupVelX, "physics_particle_group_get_vel_x()", true)
PARTICLE_STUB(F_PhysicsParticleGroupVelY, "physics_particle_group_get_vel_y()", true)
PARTICLE_STUB(F_PhysicsParticleGroupAngVel, "physics_particle_group_get_ang_vel()", true)
PARTICLE_STUB(F_PhysicsParticleGroupX, "physics_particle_group_get_x()", true)
PARTICLE_STUB(F_PhysicsParticleGroupY, "physics_particle_group_get_y()", true)
PARTICLE_STUB(F_PhysicsParticleGroupAngle, "physics_particle_group_get_angle()", true)
PARTICLE_STUB(F_PhysicsSetParticleGroupFlags, "physics_particle_set_group_flags()", false)
PARTICLE_STUB(F_PhysicsGetParticleGroupFlags, "physics_particle_get_group_flags()", true)
PARTICLE_STUB(F_PhysicsParticleMaxCount, "physics_particle_max_count()", true)
PARTICLE_STUB(F_PhysicsParticleRadius, "physics_particle_radius()", true)
PARTICLE_STUB(F_PhysicsParticleDensity, "physics_particle_density()", true)
PARTICLE_STUB(F_PhysicsParticleDamping, "physics_particle_damping()", true)
PARTICLE_STUB(F_PhysicsParticleGravityScale, "physics_particle_gravity_scale()", true)
PARTICLE_STUB(F_PhysicsParticleSetMaxCount, "physics_particle_set_max_count()", false)
PARTICLE_STUB(F_PhysicsParticleSetRadius, "physics_particle_set_radius()", false)
PARTICLE_STUB(F_PhysicsParticleSetDensity, "physics_particle_set_density()", false)
PARTICLE_STUB(F_PhysicsParticleSetDamping, "physics_particle_set_damping()", false)
PARTICLE_STUB(F_PhysicsParticleSetGravityScale, "physics_particle_set_gravity_scale()", false)
#undef PARTICLE_STUB

// Registration order.
constexpr ParticleEntry kParticleFunctions[] = {
    {"physics_particle_create", 8, true, F_PhysicsCreateParticle},
    {"physics_particle_delete", 1, true, F_PhysicsDestroyParticle},
    {"physics_particle_delete_region_circle", 3, false, F_PhysicsDestroyParticleRegionCircle},
    {"physics_particle_delete_region_box", 4, false, F_PhysicsDestroyParticleRegionBox},
    {"physics_particle_delete_region_poly", 1, false, F_PhysicsDestroyParticleRegionPoly},
    {"physics_particle_set_flags", 2, false, F_PhysicsSetParticleFlags},
    {"physics_particle_set_category_flags", 2, false, F_PhysicsSetParticleCategoryFlags},
    {"physics_particle_draw", 4, true, F_PhysicsDrawParticles},
    {"physics_particle_draw_ext", 9, true, F_PhysicsDrawParticlesExt},
    {"physics_particle_count", 0, true, F_PhysicsParticleCount},
    {"physics_particle_get_data", 2, true, F_PhysicsParticleData},
    {"physics_particle_get_data_particle", 3, true, F_PhysicsParticleDataParticle},
    {"physics_particle_group_begin", 12, true, F_PhysicsBeginParticleGroup},
    {"physics_particle_group_circle", 2, true, F_PhysicsParticleGroupSetCircle},
    {"physics_particle_group_box", 3, true, F_PhysicsParticleGroupSetBox},
    {"physics_particle_group_polygon", 1, true, F_PhysicsParticleGroupSetPoly},
    {"physics_particle_group_add_point", 3, true, F_PhysicsParticleGroupAddPoint},
    {"physics_particle_group_end", 0, true, F_PhysicsEndParticleGroup},
    {"physics_particle_group_join", 2, true, F_PhysicsJoinParticleGroups},
    {"physics_particle_group_delete", 1, true, F_PhysicsDeleteParticleGroup},
    {"physics_particle_group_count", 1, true, F_PhysicsParticleGroupCount},
    {"physics_particle_group_get_data", 3, true, F_PhysicsParticleDataGroup},
    {"physics_particle_group_get_mass", 1, false, F_PhysicsParticleGroupMass},
    {"physics_particle_group_get_inertia", 1, false, F_PhysicsParticleGroupInertia},
    {"physics_particle_group_get_centre_x", 1, false, F_PhysicsParticleGroupCentreX},
    {"physics_particle_group_get_centre_y", 1, false, F_PhysicsParticleGroupCentreY},
    {"physics_particle_group_get_vel_x", 1, false, F_PhysicsParticleGroupVelX},
    {"physics_particle_group_get_vel_y", 1, false, F_PhysicsParticleGroupVelY},
    {"physics_particle_group_get_ang_vel", 1, false, F_PhysicsParticleGroupAngVel},
    {"physics_particle_group_get_x", 1, false, F_PhysicsParticleGroupX},
    {"physics_particle_group_get_y", 1, false, F_PhysicsParticleGroupY},
    {"physics_particle_group_get_angle", 1, false, F_PhysicsParticleGroupAngle},
    {"physics_particle_set_group_flags", 2, false, F_PhysicsSetParticleGroupFlags},
    {"physics_particle_get_group_flags", 1, false, F_PhysicsGetParticleGroupFlags},
    {"physics_particle_get_max_count", 0, false, F_PhysicsParticleMaxCount},
    {"physics_particle_get_radius", 0, false, F_PhysicsParticleRadius},
    {"physics_particle_get_density", 0, false, F_PhysicsParticleDensity},
    {"physics_particle_get_damping", 0, false, F_PhysicsParticleDamping},
    {"physics_particle_get_gravity_scale", 0, false, F_PhysicsParticleGravityScale},
    {"physics_particle_set_max_count", 1, false, F_PhysicsParticleSetMaxCount},
    {"physics_particle_set_radius", 1, false, F_PhysicsParticleSetRadius},
    {"physics_particle_set_density", 1, false, F_PhysicsParticleSetDensity},
    {"physics_particle_set_damping", 1, false, F_PhysicsParticleSetDamping},
    {"physics_particle_set_gravity_scale", 1, false, F_PhysicsParticleSetGravityScale},
};

}  // namespace

void InitPhysicsParticleFunctions() {
  // Registers the rows in table order, forwarding each row's own argument count and flag. For
  // example, physics_particle_group_begin is registered with 12 arguments and true.
  for (const ParticleEntry& e : kParticleFunctions) Function_Add(e.name, e.handler, e.argc, e.flag);
}
