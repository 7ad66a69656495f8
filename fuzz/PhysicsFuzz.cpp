// libFuzzer target: bytes as a script of physics built-in calls and game steps on a room with a
// world and six instances of three objects (two of them with a collision event between them).
// The first byte picks the family: rigid bodies, fixtures and joints, or liquid particles over a
// few static fixtures. Every later byte pair picks a built-in (or a step) and its arguments come
// from the bytes that follow: small numbers naming instances, fixtures, joints, groups and
// indices made earlier in the run, or floats from a table of awkward values (0, negative, huge,
// NaN, infinite) or raw bits. Nothing may crash, trip the physics library's checks, loop without
// end or leak; the room, its world and every fixture go at the end of each input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "core/RValue.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "physics/Function_Physics.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/Object.h"
#include "sprite/Sprite.h"
#include "support/FakeGame.h"

namespace {

// The built-ins a run may call (drawing needs a GL context and stays out).
const char* const kBodyCalls[] = {
    "physics_world_create", "physics_world_gravity", "physics_world_update_speed",
    "physics_world_update_iterations", "physics_pause_enable", "physics_fixture_create",
    "physics_fixture_set_kinematic", "physics_fixture_set_awake", "physics_fixture_set_density",
    "physics_fixture_set_restitution", "physics_fixture_set_friction", "physics_fixture_set_collision_group",
    "physics_fixture_set_sensor", "physics_fixture_set_linear_damping", "physics_fixture_set_angular_damping",
    "physics_fixture_set_circle_shape", "physics_fixture_set_box_shape", "physics_fixture_set_edge_shape",
    "physics_fixture_set_polygon_shape", "physics_fixture_set_chain_shape", "physics_fixture_add_point",
    "physics_fixture_bind", "physics_fixture_bind_ext", "physics_fixture_delete", "physics_apply_force",
    "physics_apply_impulse", "physics_apply_angular_impulse", "physics_apply_local_force",
    "physics_apply_local_impulse", "physics_apply_torque", "physics_mass_properties", "physics_test_overlap",
    "physics_remove_fixture", "physics_get_friction", "physics_get_density", "physics_get_restitution",
    "physics_set_friction", "physics_set_density", "physics_set_restitution", "physics_joint_distance_create",
    "physics_joint_rope_create", "physics_joint_revolute_create", "physics_joint_prismatic_create",
    "physics_joint_pulley_create", "physics_joint_wheel_create", "physics_joint_gear_create",
    "physics_joint_weld_create", "physics_joint_friction_create", "physics_joint_enable_motor",
    "physics_joint_get_value", "physics_joint_set_value", "physics_joint_delete",
};
const char* const kParticleCalls[] = {
    "physics_particle_create", "physics_particle_delete", "physics_particle_delete_region_circle",
    "physics_particle_delete_region_box", "physics_particle_delete_region_poly", "physics_particle_set_flags",
    "physics_particle_set_category_flags", "physics_particle_count", "physics_particle_get_data",
    "physics_particle_get_data_particle", "physics_particle_group_begin", "physics_particle_group_circle",
    "physics_particle_group_box", "physics_particle_group_polygon", "physics_particle_group_add_point",
    "physics_particle_group_end", "physics_particle_group_join", "physics_particle_group_delete",
    "physics_particle_group_count", "physics_particle_group_get_data", "physics_particle_group_get_mass",
    "physics_particle_group_get_inertia", "physics_particle_group_get_centre_x", "physics_particle_group_get_vel_y",
    "physics_particle_group_get_ang_vel", "physics_particle_group_get_angle", "physics_particle_set_group_flags",
    "physics_particle_get_group_flags", "physics_particle_set_max_count", "physics_particle_set_radius",
    "physics_particle_set_density", "physics_particle_set_damping", "physics_particle_set_gravity_scale",
    "physics_world_gravity", "physics_pause_enable",
};

const float kAwkward[] = {0, 1, -1, 0.5f, 10, 100, -100, 1e6f, -1e7f, 1e30f, 3e38f, NAN, INFINITY, -INFINITY, 1e-30f,
                          45, 360, 0.1f, 2, 8};

struct Ids {
  std::vector<int> instances;  // instance ids
  std::vector<double> made;    // results of earlier calls (fixtures, joints, groups, particles)
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
  bool More() const { return m_p < m_end; }
  uint8_t Byte() { return m_p < m_end ? *m_p++ : 0; }
  float Float() {
    const uint8_t b = Byte();
    if (b < 200) return kAwkward[b % (sizeof kAwkward / sizeof kAwkward[0])] * (b & 0x80 ? -1.0f : 1.0f);
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
};

RValue Real(double d) {
  RValue v{};
  v.val = d;
  v.kind = VALUE_REAL;
  return v;
}

// An argument: a number naming something made before, an instance, a small integer or a float.
RValue Argument(Reader& in, const Ids& ids) {
  const uint8_t kind = in.Byte();
  switch (kind % 5) {
    case 0:
      return Real(ids.made.empty() ? 0 : ids.made[in.Byte() % ids.made.size()]);
    case 1:
      return Real(ids.instances[in.Byte() % ids.instances.size()]);
    case 2:
      return Real(static_cast<int>(in.Byte()) - 4);
    case 3:
      return Real(kind & 0x80 ? 0 : 1);
    default:
      return Real(in.Float());
  }
}

std::deque<QZCodeTriple> g_triples;
int g_objects[3];

void OnCollision(CInstance*, CInstance*) {}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  static FakeGame game;
  FakeGame::Use(&game);
  InitPhysicsFunctions();
  g_fSuppressErrors = true;
}

// The object table of one input: three objects, the first with a collision event with the second.
void MakeObjects() {
  Code_Variable_Init(0, 0, 0);
  Object_Init();
  Sprite_Init();
  INITIALIZE_Variable_BuiltIn();
  const char* names[] = {"crate", "ball", "wall"};
  for (int k = 0; k < 3; ++k) {
    g_objects[k] = Object_Add();
    Object_Data(g_objects[k])->SetName(names[k]);
  }
  if (g_triples.empty()) g_triples.push_back(QZCodeTriple{"event", OnCollision, nullptr});
  CEvent* event = new CEvent();
  event->m_pCode = new CCode(0, false);
  event->m_pCode->m_pCompiled = &g_triples.back();
  Object_Data(g_objects[0])->AddEvent(ev_collision, g_objects[1], event);
  PatchParents();
  Create_Object_Lists();
}

// Everything an input made: the room with its world and instances, the objects, the fixtures.
void Clear() {
  delete Run_Room;
  Run_Room = nullptr;
  FINALIZE_Instance_Class();
  FINALIZE_Object_Main();
  FINALIZE_Sprite_Main();
  FINALIZE_Variable_Main();
  if (g_builtinVarLookup != nullptr) g_builtinVarLookup->Clear();
  g_nStartGlobalVariables = 0;
  CPhysicsFixtureFactory::DestroyAll();
}

void Call(const char* name, Reader& in, Ids& ids, CInstance* self) {
  int index = -1;
  if (!Code_Function_Find(name, &index)) return;
  const int argc = the_functions[index].f_argnumb;
  std::vector<RValue> args;
  for (int k = 0; k < argc; ++k) args.push_back(Argument(in, ids));
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  the_functions[index].f_routine(result, self, self, argc, args.data());
  if ((result.kind & MASK_KIND_RVALUE) == VALUE_REAL && ids.made.size() < 64) ids.made.push_back(result.val);
  FREE_RValue(&result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1 || size > 4096) return 0;
  Reader in(data, size);
  const bool particles = in.Byte() & 1;
  MakeObjects();
  Run_Room = new CRoom();
  Run_Room->m_speed = 60;
  Run_Room->SetPhysicsWorld(new CPhysicsWorld(0.1f, 60));
  Ids ids;
  std::vector<CInstance*> instances;
  for (int k = 0; k < 6; ++k) {
    instances.push_back(Run_Room->AddInstance(40.0f * k, 30.0f * (k % 2), g_objects[k % 3]));
    ids.instances.push_back(instances.back()->i_id);
  }
  const char* const* calls = particles ? kParticleCalls : kBodyCalls;
  const size_t count = particles ? sizeof kParticleCalls / sizeof *kParticleCalls : sizeof kBodyCalls / sizeof *kBodyCalls;
  if (particles) {
    // A box of static walls for the particles to fall into.
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetBoxShape(10, 1);
    Run_Room->m_pPhysicsWorld->CreateBody(f, instances[2], 0, 0, false);
    CPhysicsFixtureFactory::DestroyFixture(f->Id());
  }
  try {
    int steps = 0;
    while (in.More()) {
      const uint8_t op = in.Byte();
      CInstance* self = instances[in.Byte() % instances.size()];
      if (op >= 240) {
        // A step: at most 32 per input, at most 4 library steps of at most 20 iterations each, so
        // that one input stays quick (the runner allows far more).
        CPhysicsWorld* w = Run_Room->m_pPhysicsWorld;
        if (w == nullptr || ++steps > 32) continue;
        w->m_updateSpeed = std::min(w->m_updateSpeed, 240);
        w->m_iterations = std::min(w->m_iterations, 20);
        w->Update(60, op & 1);
        continue;
      }
      Call(calls[op % count], in, ids, self);
      // At most 4,000 particles (the runner sets no limit), so that one input stays quick.
      if (CPhysicsWorld* w = Run_Room->m_pPhysicsWorld) {
        int32_t& most = w->Particles().m_maxCount;
        if (most <= 0 || most > 4000) most = 4000;
      }
    }
  } catch (const QZKQLException&) {
  }
  Clear();
  return 0;
}
