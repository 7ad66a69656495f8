// The particle built-ins; see Function_Particle.h. Bad type, system and emitter numbers are
// ignored by the operations; handlers without a result leave the call's default.
#include "particles/Function_Particle.h"

#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "particles/ParticleEffect.h"
#include "particles/ParticleSystem.h"
#include "particles/ParticleWorld.h"

namespace {

// Each reader pulls argument n through the matching QZGet call and does no range or type check of
// its own, so handlers rely on the registered argument count to keep n in bounds.
int I(RValue* a, int n) { return QZGetInt32(a, n); }
// Colours arrive as signed 32-bit ints and are cast to uint32_t, which keeps the bit pattern: -1
// becomes 4294967295 rather than being clamped to 0.
uint32_t C(RValue* a, int n) { return static_cast<uint32_t>(QZGetInt32(a, n)); }
// Sizes, scales, speeds, angles, alphas and positions are read as float, not as int.
float F(RValue* a, int n) { return QZGetFloat(a, n); }
bool B(RValue* a, int n) { return QZGetBool(a, n); }

using Args = RValue*;
// Every handler gets the same signature so it can be stored in ParticleEntry::handler; the two
// CInstance pointers are left unnamed because no handler uses them.
#define PART_HANDLER(name) void name(RValue& result, CInstance*, CInstance*, int argc, Args a)
// Placed first in every body so the compiler does not warn when a handler ignores its result,
// argument count or arguments.
#define PART_UNUSED (void)result, (void)argc, (void)a

// Creation handlers hand back the new id as a real; the other type setters return nothing, so the
// call keeps its default result.
PART_HANDLER(F_TypeCreate) { PART_UNUSED; Result_Real(result, ParticleType_Create()); }
PART_HANDLER(F_TypeDestroy) { PART_UNUSED; ParticleType_Destroy(I(a, 0)); }
// The bool is turned into the reals 1 or 0 because results are set through Result_Real.
PART_HANDLER(F_TypeExists) { PART_UNUSED; Result_Real(result, ParticleType_Exists(I(a, 0)) ? 1 : 0); }
PART_HANDLER(F_TypeClear) { PART_UNUSED; ParticleType_Clear(I(a, 0)); }
PART_HANDLER(F_TypeShape) { PART_UNUSED; ParticleType_Shape(I(a, 0), I(a, 1)); }
// The three trailing flags are read with B, so any value QZGetBool treats as true sets them.
PART_HANDLER(F_TypeSprite) { PART_UNUSED; ParticleType_Sprite(I(a, 0), I(a, 1), B(a, 2), B(a, 3), B(a, 4)); }
PART_HANDLER(F_TypeSize) { PART_UNUSED; ParticleType_Size(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
PART_HANDLER(F_TypeScale) { PART_UNUSED; ParticleType_Scale(I(a, 0), F(a, 1), F(a, 2)); }
PART_HANDLER(F_TypeLife) { PART_UNUSED; ParticleType_Life(I(a, 0), I(a, 1), I(a, 2)); }
PART_HANDLER(F_TypeStep) { PART_UNUSED; ParticleType_Step(I(a, 0), I(a, 1), I(a, 2)); }
PART_HANDLER(F_TypeDeath) { PART_UNUSED; ParticleType_Death(I(a, 0), I(a, 1), I(a, 2)); }
PART_HANDLER(F_TypeSpeed) { PART_UNUSED; ParticleType_Speed(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
PART_HANDLER(F_TypeDirection) { PART_UNUSED; ParticleType_Direction(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
PART_HANDLER(F_TypeOrientation) {
  PART_UNUSED;
  ParticleType_Orientation(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), B(a, 5));
}
PART_HANDLER(F_TypeGravity) { PART_UNUSED; ParticleType_Gravity(I(a, 0), F(a, 1), F(a, 2)); }
// The mix, color1/2/3 setters take packed colours through C, while the RGB and HSV forms take each
// channel as a plain int.
PART_HANDLER(F_TypeColorMix) { PART_UNUSED; ParticleType_Color_Mix(I(a, 0), C(a, 1), C(a, 2)); }
PART_HANDLER(F_TypeColorRGB) {
  PART_UNUSED;
  ParticleType_Color_RGB(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6));
}
PART_HANDLER(F_TypeColorHSV) {
  PART_UNUSED;
  ParticleType_Color_HSV(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6));
}
PART_HANDLER(F_TypeColor1) { PART_UNUSED; ParticleType_Color1(I(a, 0), C(a, 1)); }
PART_HANDLER(F_TypeColor2) { PART_UNUSED; ParticleType_Color2(I(a, 0), C(a, 1), C(a, 2)); }
PART_HANDLER(F_TypeColor3) { PART_UNUSED; ParticleType_Color3(I(a, 0), C(a, 1), C(a, 2), C(a, 3)); }
PART_HANDLER(F_TypeAlpha1) { PART_UNUSED; ParticleType_Alpha1(I(a, 0), F(a, 1)); }
PART_HANDLER(F_TypeAlpha2) { PART_UNUSED; ParticleType_Alpha2(I(a, 0), F(a, 1), F(a, 2)); }
PART_HANDLER(F_TypeAlpha3) { PART_UNUSED; ParticleType_Alpha3(I(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
// The blend flag is passed on as a bool.
PART_HANDLER(F_TypeBlend) { PART_UNUSED; ParticleType_Blend(I(a, 0), B(a, 1)); }

// A plain system is made with layer -1 and persistence on; part_system_create_layer is the only
// path that passes a real layer or a caller-chosen persistence.
PART_HANDLER(F_SystemCreate) { PART_UNUSED; Result_Real(result, ParticleSystem_Create(-1, true)); }
PART_HANDLER(F_SystemDestroy) { PART_UNUSED; ParticleSystem_Destroy(I(a, 0)); }
PART_HANDLER(F_SystemExists) { PART_UNUSED; Result_Real(result, ParticleSystem_Exists(I(a, 0)) ? 1 : 0); }
// Clear is always called with true here; the caller cannot choose the flag.
PART_HANDLER(F_SystemClear) { PART_UNUSED; ParticleSystem_Clear(I(a, 0), true); }
PART_HANDLER(F_SystemDrawOrder) { PART_UNUSED; ParticleSystem_DrawOrder(I(a, 0), B(a, 1)); }
PART_HANDLER(F_SystemDepth) { PART_UNUSED; ParticleSystem_Depth(I(a, 0), F(a, 1)); }
PART_HANDLER(F_SystemPosition) { PART_UNUSED; ParticleSystem_Position(I(a, 0), F(a, 1), F(a, 2)); }
PART_HANDLER(F_SystemAutoUpdate) { PART_UNUSED; ParticleSystem_AutomaticUpdate(I(a, 0), B(a, 1)); }
PART_HANDLER(F_SystemAutoDraw) { PART_UNUSED; ParticleSystem_AutomaticDraw(I(a, 0), B(a, 1)); }
PART_HANDLER(F_SystemUpdate) { PART_UNUSED; ParticleSystem_Update(I(a, 0)); }
PART_HANDLER(F_SystemDrawIt) { PART_UNUSED; ParticleSystem_Draw(I(a, 0)); }

// A layer argument by name (a string) or by id, looked up in the target room; -1 when missing.
int LayerArg(Args a, int n) {
  // Only the kind bits of the value are compared, so any string lookup goes by name with id -1 and
  // anything else by id with a null name.
  if ((a[n].kind & MASK_KIND_RVALUE) == VALUE_STRING) return ParticleWorld_FindLayer(QZGetString(a, n), -1);
  return ParticleWorld_FindLayer(nullptr, I(a, n));
}

PART_HANDLER(F_SystemCreateLayer) {
  PART_UNUSED;
  const int layer = LayerArg(a, 0);
  // Checking argc before reading a[1] means a one-argument call never touches a second slot and
  // gets a non-persistent system.
  const bool persistent = argc > 1 && B(a, 1);
  // An unknown layer short-circuits to -1 and creates nothing, so the caller gets -1 instead of a
  // system id.
  Result_Real(result, layer == -1 ? -1 : ParticleSystem_Create(layer, persistent));
}
PART_HANDLER(F_SystemGetLayer) { PART_UNUSED; Result_Real(result, ParticleSystem_GetLayer(I(a, 0))); }
PART_HANDLER(F_SystemLayer) {
  PART_UNUSED;
  const int layer = LayerArg(a, 1);
  // The system is moved only when the layer resolves; a bad layer leaves it where it was.
  if (layer != -1) ParticleSystem_Layer(I(a, 0), layer);
  // The result is -1 whether or not the move happened.
  Result_Real(result, -1);
}

// Script order is (system, x, y, type, count) but the operation wants the type second:
// part_particles_create(s, 10, 20, t, 5) becomes ParticleSystem_Particles_Create(s, t, 10, 20, 5).
PART_HANDLER(F_ParticlesCreate) { PART_UNUSED; ParticleSystem_Particles_Create(I(a, 0), I(a, 3), F(a, 1), F(a, 2), I(a, 4)); }
PART_HANDLER(F_ParticlesCreateColor) {
  PART_UNUSED;
  // Same reordering as above, with the colour at slot 4 and the count moved to slot 5.
  ParticleSystem_Particles_Create_Color(I(a, 0), I(a, 3), F(a, 1), F(a, 2), C(a, 4), I(a, 5));
}
PART_HANDLER(F_ParticlesClear) { PART_UNUSED; ParticleSystem_Particles_Clear(I(a, 0)); }
// The count is returned as a real.
PART_HANDLER(F_ParticlesCount) { PART_UNUSED; Result_Real(result, ParticleSystem_Particles_Count(I(a, 0))); }

// The emitter id is returned; emitter calls then need both the system id and this emitter id.
PART_HANDLER(F_EmitterCreate) { PART_UNUSED; Result_Real(result, ParticleSystem_Emitter_Create(I(a, 0))); }
PART_HANDLER(F_EmitterDestroy) { PART_UNUSED; ParticleSystem_Emitter_Destroy(I(a, 0), I(a, 1)); }
PART_HANDLER(F_EmitterDestroyAll) { PART_UNUSED; ParticleSystem_Emitter_DestroyAll(I(a, 0)); }
PART_HANDLER(F_EmitterExists) {
  PART_UNUSED;
  Result_Real(result, ParticleSystem_Emitter_Exists(I(a, 0), I(a, 1)) ? 1 : 0);
}
PART_HANDLER(F_EmitterClear) { PART_UNUSED; ParticleSystem_Emitter_Clear(I(a, 0), I(a, 1)); }
PART_HANDLER(F_EmitterRegion) {
  PART_UNUSED;
  // Slots 2 to 5 are the region bounds as floats; slots 6 and 7 are ints.
  ParticleSystem_Emitter_Region(I(a, 0), I(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), I(a, 7));
}
PART_HANDLER(F_EmitterBurst) { PART_UNUSED; ParticleSystem_Emitter_Burst(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }
PART_HANDLER(F_EmitterStream) { PART_UNUSED; ParticleSystem_Emitter_Stream(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }

// Below and above share Effect_Create and differ only in the leading flag; the script arguments
// pass through in order, with the colour in slot 4 cast through C.
PART_HANDLER(F_EffectBelow) { PART_UNUSED; Effect_Create(true, I(a, 0), F(a, 1), F(a, 2), I(a, 3), C(a, 4)); }
PART_HANDLER(F_EffectAbove) { PART_UNUSED; Effect_Create(false, I(a, 0), F(a, 1), F(a, 2), I(a, 3), C(a, 4)); }
PART_HANDLER(F_EffectClear) { PART_UNUSED; Effect_Clear(); }

#undef PART_HANDLER
#undef PART_UNUSED

// One row per script name: the handler to run and the argument count given to Function_Add.
struct ParticleEntry {
  const char* name;
  TRoutine handler;
  int argc;
};

// Registration order; the "colour" spellings follow part_type_color3.
constexpr ParticleEntry kParticleFunctions[] = {
    {"part_type_create", F_TypeCreate, 0},
    {"part_type_destroy", F_TypeDestroy, 1},
    {"part_type_exists", F_TypeExists, 1},
    {"part_type_clear", F_TypeClear, 1},
    {"part_type_shape", F_TypeShape, 2},
    {"part_type_sprite", F_TypeSprite, 5},
    {"part_type_size", F_TypeSize, 5},
    {"part_type_scale", F_TypeScale, 3},
    {"part_type_life", F_TypeLife, 3},
    {"part_type_step", F_TypeStep, 3},
    {"part_type_death", F_TypeDeath, 3},
    {"part_type_speed", F_TypeSpeed, 5},
    {"part_type_direction", F_TypeDirection, 5},
    {"part_type_orientation", F_TypeOrientation, 6},
    {"part_type_gravity", F_TypeGravity, 3},
    {"part_type_color_mix", F_TypeColorMix, 3},
    {"part_type_color_rgb", F_TypeColorRGB, 7},
    {"part_type_color_hsv", F_TypeColorHSV, 7},
    {"part_type_color1", F_TypeColor1, 2},
    {"part_type_color2", F_TypeColor2, 3},
    {"part_type_color3", F_TypeColor3, 4},
    {"part_type_colour_mix", F_TypeColorMix, 3},
    {"part_type_colour_rgb", F_TypeColorRGB, 7},
    {"part_type_colour_hsv", F_TypeColorHSV, 7},
    {"part_type_colour1", F_TypeColor1, 2},
    {"part_type_colour2", F_TypeColor2, 3},
    {"part_type_colour3", F_TypeColor3, 4},
    {"part_type_alpha1", F_TypeAlpha1, 2},
    {"part_type_alpha2", F_TypeAlpha2, 3},
    {"part_type_alpha3", F_TypeAlpha3, 4},
    {"part_type_blend", F_TypeBlend, 2},
    {"part_system_create", F_SystemCreate, 0},
    {"part_system_destroy", F_SystemDestroy, 1},
    {"part_system_exists", F_SystemExists, 1},
    {"part_system_clear", F_SystemClear, 1},
    {"part_system_draw_order", F_SystemDrawOrder, 2},
    {"part_system_depth", F_SystemDepth, 2},
    {"part_system_position", F_SystemPosition, 3},
    {"part_system_automatic_update", F_SystemAutoUpdate, 2},
    {"part_system_automatic_draw", F_SystemAutoDraw, 2},
    {"part_system_update", F_SystemUpdate, 1},
    {"part_system_drawit", F_SystemDrawIt, 1},
    {"part_system_create_layer", F_SystemCreateLayer, 2},
    {"part_system_get_layer", F_SystemGetLayer, 1},
    {"part_system_layer", F_SystemLayer, 2},
    {"part_particles_create", F_ParticlesCreate, 5},
    {"part_particles_create_color", F_ParticlesCreateColor, 6},
    {"part_particles_create_colour", F_ParticlesCreateColor, 6},
    {"part_particles_clear", F_ParticlesClear, 1},
    {"part_particles_count", F_ParticlesCount, 1},
    {"part_emitter_create", F_EmitterCreate, 1},
    {"part_emitter_destroy", F_EmitterDestroy, 2},
    {"part_emitter_destroy_all", F_EmitterDestroyAll, 1},
    {"part_emitter_exists", F_EmitterExists, 2},
    {"part_emitter_clear", F_EmitterClear, 2},
    {"part_emitter_region", F_EmitterRegion, 8},
    {"part_emitter_burst", F_EmitterBurst, 4},
    {"part_emitter_stream", F_EmitterStream, 4},
    {"effect_create_below", F_EffectBelow, 5},
    {"effect_create_above", F_EffectAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};
// Adding or removing a row without changing 61 stops the build, so the table and this count must
// change together.
static_assert(sizeof(kParticleFunctions) / sizeof(kParticleFunctions[0]) == 61);

}  // namespace

// Rows are registered in table order; the colour spellings reuse the color handlers and counts, so
// both names behave the same.
void InitParticlesFunctions() {
  for (const ParticleEntry& e : kParticleFunctions) Function_Add(e.name, e.handler, e.argc, true);
}
