// libFuzzer target: bytes as a script of particle built-in calls over a running room: each call
// takes its arguments from a table of awkward numbers (0, -1, huge, NaN, infinities) or from the
// handles earlier calls returned, sometimes one too few or too many, with system updates and
// depth changes applied between calls. Every system and type is destroyed at the end of the input,
// so what a call leaves half-made shows up (LeakSanitizer); nothing may crash, loop or allocate
// without bound (the per-system particle limit holds).
//
// Seeded with fuzz/regressions-particles:
//   build-fuzz/bin/fuzz_particles -max_total_time=60 -rss_limit_mb=2048 -timeout=10 corpus-particles fuzz/regressions-particles
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "EmptyGameStart.h"
#include "core/Array.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/QZKQLException.h"
#include "core/ScriptCall.h"
#include "particles/Function_Particle.h"
#include "particles/ParticleSystem.h"
#include "particles/ParticleType.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "run/RunGlobals.h"

namespace {

// Every particle built-in but part_system_drawit (drawing needs a GL context).
const char* const kBuiltins[] = {
    "part_type_create", "part_type_destroy", "part_type_exists", "part_type_clear", "part_type_shape",
    "part_type_sprite", "part_type_size", "part_type_scale", "part_type_life", "part_type_step",
    "part_type_death", "part_type_speed", "part_type_direction", "part_type_orientation", "part_type_gravity",
    "part_type_colour_mix", "part_type_colour_rgb", "part_type_colour_hsv", "part_type_colour1",
    "part_type_colour2", "part_type_colour3", "part_type_alpha1", "part_type_alpha2", "part_type_alpha3",
    "part_type_blend", "part_system_create", "part_system_destroy", "part_system_exists", "part_system_clear",
    "part_system_draw_order", "part_system_depth", "part_system_position", "part_system_automatic_update",
    "part_system_automatic_draw", "part_system_update", "part_system_create_layer", "part_system_get_layer",
    "part_system_layer", "part_particles_create", "part_particles_create_colour", "part_particles_clear",
    "part_particles_count", "part_emitter_create", "part_emitter_destroy", "part_emitter_destroy_all",
    "part_emitter_exists", "part_emitter_clear", "part_emitter_region", "part_emitter_burst",
    "part_emitter_stream", "effect_create_below", "effect_create_above", "effect_clear",
};
constexpr int kBuiltinCount = sizeof kBuiltins / sizeof kBuiltins[0];
int g_ids[kBuiltinCount];
CScriptRef* g_refs[kBuiltinCount];

const double kNumbers[] = {0,    1,     -1,   2,      3,          5,    7,    10,   100,   -100,
                           0.5,  1e3,   1e6,  -1e9,   2147483648.0, 1e300, -0.0, 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0,
                           0xFF, 0xFFFFFF, 1e5, 65536, 360, -360, 0.01, 12345, 50, 20};
constexpr int kNumberCount = sizeof kNumbers / sizeof kNumbers[0];

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  StartEmptyGame();
  int id;
  if (!Code_Function_Find("part_system_create", &id)) InitParticlesFunctions();
  FindBuiltins(kBuiltins, kBuiltinCount, g_ids);
  // Scripts reach a built-in with too few arguments only through a reference to it: calls go
  // through such references, kept alive for the whole run.
  for (int i = 0; i < kBuiltinCount; ++i) {
    const RFunction& f = the_functions[g_ids[i]];
    g_refs[i] = JS_SetupFunction(f.f_routine, f.f_argnumb, false);
    AddGlobalObject(g_refs[i]);
  }
  g_fSuppressErrors = true;
}

// One call: the built-in, its argument count (the table's, now and then one off), and each
// argument: a number of the table, or (high bit) a handle an earlier call returned.
void Call(ByteReader& in, std::vector<double>& handles) {
  const int which = in.Byte() % kBuiltinCount;
  RFunction& f = the_functions[g_ids[which]];
  int argc = f.f_argnumb < 0 ? in.Byte() % 9 : f.f_argnumb;
  const uint8_t skew = in.Byte();
  if (skew >= 240) argc += (skew & 1) != 0 ? 1 : -1;
  if (argc < 0) argc = 0;
  std::vector<RValue> args(static_cast<size_t>(argc));
  for (RValue& a : args) {
    const uint8_t b = in.Byte();
    const double d = (b & 0x80) != 0 && !handles.empty() ? handles[(b & 0x7F) % handles.size()] : kNumbers[b % kNumberCount];
    Result_Real(a, d);
  }
  RValue result;
  RValue_SetUndefined(&result);
  try {
    Call_ScriptRef(nullptr, nullptr, result, g_refs[which], argc, args.data());
  } catch (const QZKQLException&) {
  }
  if (RValue_Kind(&result) == VALUE_REAL && handles.size() < 64) handles.push_back(result.val);
  FREE_RValue(&result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 4096) return 0;
  Run_Room = new CRoom();
  CLayerManager::AddLayer(Run_Room, 0, "particles");
  CLayerManager::AddLayer(Run_Room, 100, "below");
  {
    ByteReader in(data, size);
    std::vector<double> handles;
    for (int operations = 0; in.More() && operations < 256; ++operations) {
      const uint8_t op = in.Byte();
      if (op < 224) {
        Call(in, handles);
      } else if (op < 240) {
        ParticleSystem_UpdateAll();
      } else {
        ParticleSystem_ApplyDepthChanges();
      }
    }
  }
  ParticleSystem_RemoveAllFromLayers();
  ParticleSystem_DestroyAll();
  ParticleType_DestroyAll();
  delete Run_Room;
  Run_Room = nullptr;
  return 0;
}
