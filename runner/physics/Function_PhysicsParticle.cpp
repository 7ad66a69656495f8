// The physics particle built-ins; see Function_Physics.h.
#include <cmath>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "data/BufferTable.h"
#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "physics/Function_Physics.h"
#include "physics/PhysicsCheck.h"
#include "physics/PhysicsWorld.h"

namespace {

// One row of the registration table: the name, argument count and flag that Function_Add receives
// together with the handler.
struct ParticleEntry {
  const char* name;
  int argc;
  // Passed unchanged as Function_Add's last argument.
  bool flag;
  // Called with the result slot and the argument array; every handler in this file ignores the two
  // instances and the argument count it is given.
  TRoutine handler;
};

// The current room's world; without one, reports "<what> The current room does not have a
// physics world representation" and answers null.
CPhysicsWorld* WorldFor(const char* what) {
  // Physics_RoomWorld is asked again on every call, so a handler acts on the world of whichever
  // room is current at that moment; the report names the built-in through what.
  CPhysicsWorld* w = Physics_RoomWorld();
  if (w == nullptr) QZError("%s The current room does not have a physics world representation", what);
  return w;
}

// Turns physics_particle_draw_ext's angle from degrees to radians: 90 becomes 90 * kPi / 180,
// about 1.5708.
constexpr float kPi = 3.1415927f;

using Args = RValue*;
// Readers of argument n as an unsigned 32-bit, a signed 32-bit and a float value.
uint32_t U(Args a, int n) { return QZGetUint32(a, n); }
int I(Args a, int n) { return QZGetInt32(a, n); }
float F(Args a, int n) { return QZGetFloat(a, n); }

// A handler: a world, or the built-in's no-world report and its preset result.
#define PARTICLE_HANDLER(name, what, preset, body)                                 \
  void name(RValue& result, CInstance*, CInstance*, int, Args a) {                 \
    (void)a;                                                                        \
    if (preset) Result_Real(result, -1);                                            \
    CPhysicsWorld* w = WorldFor(what);                                              \
    if (w == nullptr) return;                                                       \
    body;                                                                           \
  }
// Stores a handler's answer as a real, replacing the -1 that a preset handler wrote before it
// looked for the world.
#define RESULT(value) Result_Real(result, static_cast<double>(value))

// The buffer of argument n, or null after "Illegal Buffer Index".
IBuffer* BufferArg(Args a, int n) {
  // A buffer index that GetIBuffer does not know gives null; the data handlers then copy nothing
  // and keep their -1 result.
  IBuffer* b = GetIBuffer(I(a, n));
  // The report alone does not end the handler: the caller must test for null and skip its buffer
  // work.
  if (b == nullptr) QZError("Illegal Buffer Index");
  return b;
}

// physics_particle_delete_region_poly: x, y pairs from a ds list (a last odd value is ignored).
void DeletePolyRegion(CPhysicsWorld* w, int list) {
  CDS_List* l = DS_GetList(list);
  // An unknown list index is reported and no region is deleted; the list itself is only read.
  if (l == nullptr) return QZError("Data structure with index does not exist.");
  // Values pair up in list order as x then y, and integer division drops an odd last value: 5
  // values give 2 pairs, while an empty or one-value list gives 0.
  const int pairs = l->Size() / 2;
  // No pairs means no region, so the call returns before reaching the world, with no report.
  if (pairs == 0) return;
  float points[16];
  const int n = pairs < 8 ? pairs : 8;
  // Each value is read as a real and narrowed to float, x at even and y at odd positions: the list
  // [10, 20, 30, 40] fills points with 10, 20, 30, 40.
  for (int i = 0; i < 2 * n; ++i) points[i] = static_cast<float>(REAL_RValue(l->GetValue(i)));
  w->DeleteParticlePolyRegion(points, pairs);
}

using GV = CPhysicsWorld::GroupValue;
// The world's particle system, whose settings some handlers read or write directly. Max count is
// stored clamped at 0, so a request of -5 stores 0. The density, damping and gravity scale setters
// keep the old value without a report when the new one is out of range or NaN. A density of 0 or
// -1 is ignored while 2.5 is kept, and a gravity scale of -1 is kept because only its magnitude is
// checked.
CPhysicsParticleSystem& P(CPhysicsWorld* w) { return w->Particles(); }

// Each handler marked true first answers -1, so a missing world, an illegal buffer, or a call that
// only fills a buffer leaves -1 as the result; handlers that use RESULT replace it. The radius is
// held in metres: the setter multiplies pixels by m_pixelToMetre and the getter divides by it, so
// with 0.1 a radius of 8 pixels is stored as 0.8 and read back as 8. Data for particle i covers
// the range i to i + 1, and data for all particles covers 0 to Count().
PARTICLE_HANDLER(F_PhysicsCreateParticle, "physics_particle_create()", true,
                 RESULT(w->CreateParticle(U(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), I(a, 5), F(a, 6), I(a, 7))))
PARTICLE_HANDLER(F_PhysicsDestroyParticle, "physics_particle_delete()", false, w->DeleteParticle(I(a, 0)))
PARTICLE_HANDLER(F_PhysicsDestroyParticleRegionCircle, "physics_particle_delete_region_circle()", false,
                 w->DeleteParticleCircleRegion(F(a, 0), F(a, 1), F(a, 2)))
PARTICLE_HANDLER(F_PhysicsDestroyParticleRegionBox, "physics_particle_delete_region_box()", false,
                 w->DeleteParticleBoxRegion(F(a, 0), F(a, 1), F(a, 2), F(a, 3)))
PARTICLE_HANDLER(F_PhysicsDestroyParticleRegionPoly, "physics_particle_delete_region_poly()", false,
                 DeletePolyRegion(w, I(a, 0)))
PARTICLE_HANDLER(F_PhysicsSetParticleFlags, "physics_particle_set_flags()", false,
                 w->SetParticleFlags(I(a, 0), U(a, 1)))
PARTICLE_HANDLER(F_PhysicsSetParticleCategoryFlags, "physics_particle_set_category_flags()", false,
                 w->SetParticleCategoryFlags(I(a, 0), U(a, 1)))
PARTICLE_HANDLER(F_PhysicsDrawParticles, "physics_particles_draw()", false,
                 w->DrawParticles(U(a, 0), I(a, 1), I(a, 2), I(a, 3)))
PARTICLE_HANDLER(F_PhysicsDrawParticlesExt, "physics_particles_draw()", false,
                 w->DrawParticlesExt(U(a, 0), I(a, 1), I(a, 2), I(a, 3), F(a, 4), F(a, 5), F(a, 6) * kPi / 180.0f,
                                     I(a, 7), F(a, 8)))
PARTICLE_HANDLER(F_PhysicsParticleCount, "physics_particle_count()", true, RESULT(P(w).Count()))
PARTICLE_HANDLER(F_PhysicsParticleData, "physics_particle_data()", true,
                 if (IBuffer* b = BufferArg(a, 0)) w->GetParticleData(b, U(a, 1), 0, P(w).Count()))
PARTICLE_HANDLER(F_PhysicsParticleDataParticle, "physics_particle_get_data_particle()", true,
                 if (IBuffer* b = BufferArg(a, 1)) w->GetParticleData(b, U(a, 2), I(a, 0), I(a, 0) + 1))
PARTICLE_HANDLER(F_PhysicsBeginParticleGroup, "physics_particle_group_begin()", false,
                 w->BeginParticleGroup(U(a, 0), U(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7),
                                       I(a, 8), F(a, 9), F(a, 10), I(a, 11)))
PARTICLE_HANDLER(F_PhysicsParticleGroupSetCircle, "physics_particle_group_circle()", false,
                 w->ParticleGroupCircle(F(a, 0)))
PARTICLE_HANDLER(F_PhysicsParticleGroupSetBox, "physics_particle_group_box()", false,
                 w->ParticleGroupBox(F(a, 0), F(a, 1)))
PARTICLE_HANDLER(F_PhysicsParticleGroupSetPoly, "physics_particle_group_polygon()", false, w->ParticleGroupPoly())
PARTICLE_HANDLER(F_PhysicsParticleGroupAddPoint, "physics_particle_group_add_point()", false,
                 w->ParticleGroupAddPoint(F(a, 0), F(a, 1)))
PARTICLE_HANDLER(F_PhysicsEndParticleGroup, "physics_particle_group_end()", true, RESULT(w->EndParticleGroup()))
PARTICLE_HANDLER(F_PhysicsJoinParticleGroups, "physics_particle_group_join()", false,
                 w->JoinParticleGroups(I(a, 0), I(a, 1)))
PARTICLE_HANDLER(F_PhysicsDeleteParticleGroup, "physics_particle_group_delete()", false,
                 w->DeleteParticleGroup(I(a, 0)))
PARTICLE_HANDLER(F_PhysicsParticleGroupCount, "physics_particle_group_count()", true,
                 RESULT(w->GetParticleGroupCount(I(a, 0))))
PARTICLE_HANDLER(F_PhysicsParticleDataGroup, "physics_particle_group_get_data()", true,
                 if (IBuffer* b = BufferArg(a, 1)) w->GetParticleDataGroup(I(a, 0), b, U(a, 2)))
#define GROUP_VALUE(name, what, which) \
  PARTICLE_HANDLER(name, what, true, RESULT(w->GetParticleGroupValue(I(a, 0), which)))
GROUP_VALUE(F_PhysicsParticleGroupMass, "physics_particle_group_get_mass()", GV::Mass)
GROUP_VALUE(F_PhysicsParticleGroupInertia, "physics_particle_group_get_inertia()", GV::Inertia)
GROUP_VALUE(F_PhysicsParticleGroupCentreX, "physics_particle_group_get_centre_x()", GV::CentreX)
GROUP_VALUE(F_PhysicsParticleGroupCentreY, "physics_particle_group_get_centre_y()", GV::CentreY)
GROUP_VALUE(F_PhysicsParticleGroupVelX, "physics_particle_group_get_vel_x()", GV::VelocityX)
GROUP_VALUE(F_PhysicsParticleGroupVelY, "physics_particle_group_get_vel_y()", GV::VelocityY)
GROUP_VALUE(F_PhysicsParticleGroupAngVel, "physics_particle_group_get_ang_vel()", GV::Omega)
GROUP_VALUE(F_PhysicsParticleGroupX, "physics_particle_group_get_x()", GV::X)
GROUP_VALUE(F_PhysicsParticleGroupY, "physics_particle_group_get_y()", GV::Y)
GROUP_VALUE(F_PhysicsParticleGroupAngle, "physics_particle_group_get_angle()", GV::Angle)
#undef GROUP_VALUE
PARTICLE_HANDLER(F_PhysicsSetParticleGroupFlags, "physics_particle_set_group_flags()", false,
                 w->SetParticleGroupFlags(I(a, 0), U(a, 1)))
PARTICLE_HANDLER(F_PhysicsGetParticleGroupFlags, "physics_particle_get_group_flags()", true,
                 RESULT(w->GetParticleGroupFlags(I(a, 0))))
PARTICLE_HANDLER(F_PhysicsParticleMaxCount, "physics_particle_max_count()", true, RESULT(P(w).m_maxCount))
PARTICLE_HANDLER(F_PhysicsParticleRadius, "physics_particle_radius()", true,
                 RESULT(P(w).Radius() / w->m_pixelToMetre))
PARTICLE_HANDLER(F_PhysicsParticleDensity, "physics_particle_density()", true, RESULT(P(w).m_density))
PARTICLE_HANDLER(F_PhysicsParticleDamping, "physics_particle_damping()", true, RESULT(P(w).m_damping))
PARTICLE_HANDLER(F_PhysicsParticleGravityScale, "physics_particle_gravity_scale()", true,
                 RESULT(P(w).m_gravityScale))
PARTICLE_HANDLER(F_PhysicsParticleSetMaxCount, "physics_particle_set_max_count()", false,
                 P(w).m_maxCount = I(a, 0) > 0 ? I(a, 0) : 0)
PARTICLE_HANDLER(F_PhysicsParticleSetRadius, "physics_particle_set_radius()", false,
                 P(w).SetRadius(F(a, 0) * w->m_pixelToMetre))
// The step divides by the density and scales by damping and gravity: only usable values are kept.
PARTICLE_HANDLER(F_PhysicsParticleSetDensity, "physics_particle_set_density()", false,
                 if (F(a, 0) > 0 && F(a, 0) <= kPhysicsMaxValue) P(w).m_density = F(a, 0))
PARTICLE_HANDLER(F_PhysicsParticleSetDamping, "physics_particle_set_damping()", false,
                 if (F(a, 0) >= 0 && F(a, 0) <= kPhysicsMaxValue) P(w).m_damping = F(a, 0))
PARTICLE_HANDLER(F_PhysicsParticleSetGravityScale, "physics_particle_set_gravity_scale()", false,
                 if (std::fabs(F(a, 0)) <= kPhysicsMaxValue) P(w).m_gravityScale = F(a, 0))
#undef PARTICLE_HANDLER
#undef RESULT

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
  // Function_Add is called once per row, in the table's order, so moving a row changes the
  // registration order of these 44 names.
  for (const ParticleEntry& e : kParticleFunctions) Function_Add(e.name, e.handler, e.argc, e.flag);
}
