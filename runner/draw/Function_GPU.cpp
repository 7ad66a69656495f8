// The gpu_ built-ins: pending render and sampler states of the render-state manager read and
// written directly (blending, depth, culling, fog, colour mask, alpha test, per-stage filtering,
// addressing and mip-maps), pushing and popping the whole state, and copying it into or applying
// it from a ds_map. Setters write pending values, so a change applies to vertices batched after it.
#include <cstdlib>
#include <cstring>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "draw/Colour.h"
#include "draw/Function_3D.h"
#include "draw/GraphicsState.h"
#include "render/RenderStateManager.h"

namespace {

// Number of sampler stages that every "all stages" setter writes, the range accepted by the _ext
// setters and getters, and the count of numbered keys per sampler name in a state map
// ("magfilter0" to "magfilter7").
constexpr int kStages = 8;

// Links one ds_map key to one render or sampler state. isFloat marks states whose 32-bit word
// holds a float's bit pattern, so they are converted with Bits/FromBits rather than cast as
// integers.
struct StateName {
  const char* key;
  int state;
  bool isFloat;
};

// The render states copied by gpu_get_state and matched by exact key in gpu_set_state: 18 entries,
// each added to the map once. fogcolor holds the converted colour that gpu_set_fog stored, not the
// value the caller passed.
const StateName g_SaveRenderStates[] = {
    {"blendenable", eRS_AlphaBlendEnable, false}, {"ztestenable", eRS_ZEnable, false},
    {"zfunc", eRS_ZFunc, false},                  {"zwriteenable", eRS_ZWriteEnable, false},
    {"fogenable", eRS_FogEnable, false},          {"fogcolor", eRS_FogColour, false},
    {"fogstart", eRS_FogStart, true},             {"fogend", eRS_FogEnd, true},
    {"cullmode", eRS_CullMode, false},            {"srcblend", eRS_SrcBlend, false},
    {"destblend", eRS_DestBlend, false},          {"srcblendalpha", eRS_SrcBlendAlpha, false},
    {"destblendalpha", eRS_DestBlendAlpha, false}, {"sepalphaenable", eRS_SeparateAlphaBlendEnable, false},
    {"colorwriteenable", eRS_ColourWriteEnable, false}, {"alphatestenable", eRS_AlphaTestEnable, false},
    {"alphatestref", eRS_AlphaRef, false},        {"alphatestfunc", eRS_AlphaFunc, false},
};

// The lowest mip level's key is "mipmip".
const StateName g_SaveSamplerStates[] = {
    {"magfilter", eSS_MagFilter, false}, {"minfilter", eSS_MinFilter, false}, {"mipfilter", eSS_MipFilter, false},
    {"addressu", eSS_AddressU, false},   {"addressv", eSS_AddressV, false},   {"mipmip", eSS_MinMip, true},
    {"maxmip", eSS_MaxMip, true},        {"mipbias", eSS_MipBias, true},      {"maxaniso", eSS_MaxAniso, false},
    {"mipenable", eSS_MipEnable, false},
};

// States are stored as 32-bit words, so a float state keeps its bit pattern rather than a rounded
// integer. For example, 1.0f is stored as 0x3F800000. memcpy copies the bits without breaking
// aliasing rules.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
// Inverse of Bits. A round trip returns the same float exactly.
float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Thin wrappers that cast the plain ints stored in the tables to the manager's enums, so the
// tables and templates can hold state ids as int.
void SetRS(int state, uint32_t value) { g_States.SetRenderState(static_cast<eRenderState>(state), value); }
uint32_t GetRS(int state) { return g_States.GetRenderState(static_cast<eRenderState>(state)); }
void SetSS(int stage, int state, uint32_t value) { g_States.SetSamplerState(stage, static_cast<eSamplerState>(state), value); }
uint32_t GetSS(int stage, int state) { return g_States.GetSamplerState(stage, static_cast<eSamplerState>(state)); }

// True only for an array value with a live array behind it. A null reference is treated as a plain
// argument, so a one-argument call then fails the count check.
bool IsArray(const RValue& v) { return (v.kind & MASK_KIND_RVALUE) == VALUE_ARRAY && v.pRefArray != nullptr; }

// The arguments of a setter that takes either n values or one array of them: the array's elements
// or the argument list itself. Null after reporting a wrong count or a short array (`exact`: the
// array must hold n, else at least n).
RValue* Values(int argc, RValue* args, int n, bool exact, const char* countMessage, const char* arrayMessage) {
  // One array argument replaces the list. gpu_set_fog([1, c, 10, 100]) passes the exact-4 check.
  // gpu_set_blendmode_ext also accepts a 3-element array and uses its first two elements.
  if (argc == 1 && IsArray(args[0])) {
    const int length = args[0].pRefArray->m_length;
    if (exact ? length != n : length < n) {
      QZError("%s", arrayMessage);
      return nullptr;
    }
    // The element storage is indexed like the argument list, so callers read v[i] the same way on
    // both paths.
    return args[0].pRefArray->m_pArray;
  }
  // A single argument that is not an array lands here. For n = 4 this is a count error, not an
  // array error.
  if (argc != n) {
    QZError("%s", countMessage);
    return nullptr;
  }
  return args;
}

// ---- Setters (result -1 throughout) ----

// A one-argument render-state setter: state := the int (or the bool as 0/1).
template <int State, bool Bool>
void SetOne(RValue& result, int argc, RValue* args, const char* message) {
  // -1 is set before any check, so the error exit and the normal exit both return -1.
  Result_Real(result, -1);
  if (argc != 1) {
    QZError("%s", message);
    return;
  }
  // When Bool is set, any truthy argument becomes 1 and anything else 0. Otherwise the int32 is
  // stored as it is, so gpu_set_zfunc and gpu_set_cullmode pass the caller's number straight
  // through.
  SetRS(State, Bool ? (QZGetBool(args, 0) ? 1u : 0u) : static_cast<uint32_t>(QZGetInt32(args, 0)));
}

// Expands to a handler with the built-in signature. The two instance pointers are unused, and the
// message is the count error.
#define QZ_GPU_SETTER(fn, state, isBool, message) \
  void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { SetOne<state, isBool>(r, argc, args, message); }

QZ_GPU_SETTER(F_SetBlendEnable, eRS_AlphaBlendEnable, false,
              "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)")
QZ_GPU_SETTER(F_SetZTestEnable, eRS_ZEnable, false,
              "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)")
QZ_GPU_SETTER(F_SetZFunc, eRS_ZFunc, false, "gpu_set_zfunc() - should be passed a single parameter")
QZ_GPU_SETTER(F_SetZWriteEnable, eRS_ZWriteEnable, true,
              "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)")
QZ_GPU_SETTER(F_SetCullMode, eRS_CullMode, false, "gpu_set_cullmode() - should be passed a single parameter")
QZ_GPU_SETTER(F_SetAlphaTestEnable, eRS_AlphaTestEnable, true,
              "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)")
QZ_GPU_SETTER(F_SetAlphaTestRef, eRS_AlphaRef, false,
              "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)")
#undef QZ_GPU_SETTER

void F_SetFog(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  RValue* v = Values(argc, args, 4, true, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                     "gpu_set_fog() - invalid array (must be 4 values)");
  if (v == nullptr) return;
  // The enable flag is stored as the raw int, not normalised. gpu_get_fog reports it as 0/1 by
  // testing it against zero.
  const int enable = QZGetInt32(v, 0);
  SetRS(eRS_FogEnable, static_cast<uint32_t>(enable));
  // Disabling fog leaves colour, start and end at their previous pending values, which gpu_get_fog
  // and gpu_get_state still report.
  if (enable == 0) return;
  // The colour is converted with alpha 255 before it is stored. gpu_get_fog returns this converted
  // word, not the caller's original colour.
  SetRS(eRS_FogColour, GR_Color_To_D3DColor(static_cast<uint32_t>(QZGetInt32(v, 1)), 255));
  SetRS(eRS_FogStart, Bits(QZGetFloat(v, 2)));
  SetRS(eRS_FogEnd, Bits(QZGetFloat(v, 3)));
}

// gpu_set_blendmode: the preset blend is applied by GR_D3D_Set_Blend, then separate alpha is
// switched off so the alpha factors no longer override it.
void F_SetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (argc != 1) {
    QZError("gpu_set_blendmode() - should be passed a single parameter");
    return;
  }
  GR_D3D_Set_Blend(QZGetInt32(args, 0));
  SetRS(eRS_SeparateAlphaBlendEnable, 0);
}

// Writes all four factors plus the separate-alpha flag, so both ext setters leave the blend state
// fully defined.
void SetBlend4(int src, int dest, int srcAlpha, int destAlpha, bool separate) {
  SetRS(eRS_SrcBlend, static_cast<uint32_t>(src));
  SetRS(eRS_DestBlend, static_cast<uint32_t>(dest));
  SetRS(eRS_SrcBlendAlpha, static_cast<uint32_t>(srcAlpha));
  SetRS(eRS_DestBlendAlpha, static_cast<uint32_t>(destAlpha));
  SetRS(eRS_SeparateAlphaBlendEnable, separate ? 1u : 0u);
}

void F_SetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  RValue* v = Values(argc, args, 2, false, "gpu_set_blendmode_ext() - should be passed two parameters",
                     "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
  if (v == nullptr) return;
  const int src = QZGetInt32(v, 0), dest = QZGetInt32(v, 1);
  // The alpha factors are set to the colour pair and separate alpha is turned off.
  // gpu_get_blendmode_ext_sepalpha then reports the same pair twice, and gpu_get_blendmode can
  // match a preset.
  SetBlend4(src, dest, src, dest, false);
}

void F_SetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  RValue* v = Values(argc, args, 4, true, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                     "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
  if (v == nullptr) return;
  SetBlend4(QZGetInt32(v, 0), QZGetInt32(v, 1), QZGetInt32(v, 2), QZGetInt32(v, 3), true);
}

void F_SetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  RValue* v = Values(argc, args, 4, true, "gpu_set_colourwriteenable() - should be passed four parameters",
                     "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
  if (v == nullptr) return;
  // Argument i sets bit i when it is nonzero. For example, (1, 0, 1, 0) builds mask 0b0101 = 5,
  // which gpu_get_colourwriteenable unpacks back to [1, 0, 1, 0].
  uint32_t mask = 0;
  for (int i = 0; i < 4; ++i)
    if (QZGetInt32(v, i) != 0) mask |= 1u << i;
  SetRS(eRS_ColourWriteEnable, mask);
}

// Sampler setters: all stages (one argument) or one stage (stage, value). Each names how its value
// is read and which states it writes.
enum eRead { eRead_Int, eRead_Float, eRead_Filter, eRead_Repeat };

// One row per sampler setting: its two count-error messages, how the argument is decoded, and the
// first state it writes.
struct SamplerSetter {
  const char* allMessage;
  const char* extMessage;
  eRead read;
  int state;
};

// Filter stores true as 1. Repeat is inverted, so true stores 0 and false stores 1. ReturnSampler
// reverses both mappings. Float settings keep their bit pattern.
uint32_t ReadSamplerValue(const SamplerSetter& s, RValue* args, int index) {
  switch (s.read) {
    case eRead_Float: return Bits(QZGetFloat(args, index));
    case eRead_Filter: return QZGetBool(args, index) ? 1u : 0u;
    case eRead_Repeat: return QZGetBool(args, index) ? 0u : 1u;
    default: return static_cast<uint32_t>(QZGetInt32(args, index));
  }
}

// Filter and repeat settings write two states (0 and 1, 2 and 3); the others one.
void WriteStage(const SamplerSetter& s, int stage, uint32_t value) {
  // The paired write at state + 1 depends on the eSamplerState order placing MinFilter right after
  // MagFilter and AddressV right after AddressU. Reordering that enum would make these setters
  // write the wrong state.
  SetSS(stage, s.state, value);
  if (s.read == eRead_Filter || s.read == eRead_Repeat) SetSS(stage, s.state + 1, value);
}

// Anisotropy outside 1-16 is refused with a console line, not an error.
bool AnisoOutOfRange(const SamplerSetter& s, uint32_t value) {
  // Applies only to the max-anisotropy row. The value is reinterpreted as signed, so a caller's -1
  // (stored as 0xFFFFFFFF) is refused rather than read as a huge count. Both the all-stage and the
  // _ext form print the same message.
  if (s.state != eSS_MaxAniso || (static_cast<int32_t>(value) >= 1 && static_cast<int32_t>(value) <= 16)) return false;
  dbg_csol->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
  return true;
}

// Indexed by the S_ enum below, so row order must match that enum and kSamplerGetters.
const SamplerSetter kSamplerSetters[] = {
    {"gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)", eRead_Filter, eSS_MagFilter},
    {"gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)", eRead_Repeat, eSS_AddressU},
    {"gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)", eRead_Int, eSS_MipFilter},
    {"gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)", eRead_Float, eSS_MipBias},
    {"gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)", eRead_Float, eSS_MinMip},
    {"gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)", eRead_Float, eSS_MaxMip},
    {"gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)", eRead_Int, eSS_MaxAniso},
    {"gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)", eRead_Int,
     eSS_MipEnable},
};
// Row indices shared by kSamplerSetters and kSamplerGetters. Each registered name picks its row
// through the template argument.
enum { S_Filter, S_Repeat, S_MipFilter, S_MipBias, S_MinMip, S_MaxMip, S_MaxAniso, S_MipEnable };

template <int K>
void SamplerAll(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // K is fixed at compile time, so each registered function is its own instantiation over one
  // table row.
  const SamplerSetter& s = kSamplerSetters[K];
  Result_Real(result, -1);
  if (argc != 1) {
    QZError("%s", s.allMessage);
    return;
  }
  const uint32_t value = ReadSamplerValue(s, args, 0);
  // An out-of-range anisotropy writes no stage at all. The result stays -1 and no error is raised.
  if (AnisoOutOfRange(s, value)) return;
  for (int stage = 0; stage < kStages; ++stage) WriteStage(s, stage, value);
}

template <int K>
void SamplerExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const SamplerSetter& s = kSamplerSetters[K];
  Result_Real(result, -1);
  if (argc != 2) {
    QZError("%s", s.extMessage);
    return;
  }
  // The value is decoded and range-checked before the stage is read, so a bad anisotropy is
  // reported even when the stage is also invalid.
  const uint32_t value = ReadSamplerValue(s, args, 1);
  if (AnisoOutOfRange(s, value)) return;
  const int stage = QZGetInt32(args, 0);
  // A stage outside 0-7 is ignored silently. There is no error and the result stays -1.
  if (stage >= 0 && stage < kStages) WriteStage(s, stage, value);
}

// ---- Getters ----

bool NoArguments(int argc, const char* message) {
  // Any argument count other than zero reports the message and makes the caller keep its default
  // result.
  if (argc == 0) return true;
  QZError("%s", message);
  return false;
}

// A render-state getter: the state as an unsigned number, or as 0/1.
template <int State, bool AsBool>
void GetOne(RValue& result, int argc, const char* message) {
  // An argument error leaves 0 as the result.
  Result_Real(result, 0);
  if (!NoArguments(argc, message)) return;
  const uint32_t v = GetRS(State);
  // With AsBool, any nonzero word reports 1. Otherwise the raw unsigned word is returned, such as
  // a blend-factor id or a depth function number.
  Result_Real(result, AsBool ? (v != 0 ? 1 : 0) : static_cast<double>(v));
}

#define QZ_GPU_GETTER(fn, state, asBool, message) \
  void fn(RValue& r, CInstance*, CInstance*, int argc, RValue*) { GetOne<state, asBool>(r, argc, message); }

QZ_GPU_GETTER(F_GetBlendEnable, eRS_AlphaBlendEnable, true, "gpu_get_blendenable() - shouldn't take any arguments")
QZ_GPU_GETTER(F_GetZTestEnable, eRS_ZEnable, true, "gpu_get_ztestenable() - shouldn't take any arguments")
QZ_GPU_GETTER(F_GetZFunc, eRS_ZFunc, false, "gpu_get_zfunc() - shouldn't take any arguments")
QZ_GPU_GETTER(F_GetZWriteEnable, eRS_ZWriteEnable, true, "gpu_get_zwriteenable() - shouldn't take any arguments")
QZ_GPU_GETTER(F_GetCullMode, eRS_CullMode, false, "gpu_get_cullmode() - shouldn't take any arguments")
QZ_GPU_GETTER(F_GetBlendSrc, eRS_SrcBlend, false, "gpu_get_blendmode_src() - shouldn't take any arguments")
QZ_GPU_GETTER(F_GetBlendDest, eRS_DestBlend, false, "gpu_get_blendmode_dest() - shouldn't take any arguments")
QZ_GPU_GETTER(F_GetBlendSrcAlpha, eRS_SrcBlendAlpha, false, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments")
QZ_GPU_GETTER(F_GetBlendDestAlpha, eRS_DestBlendAlpha, false,
              "gpu_get_blendmode_destalpha() - shouldn't take any arguments")
QZ_GPU_GETTER(F_GetAlphaTestEnable, eRS_AlphaTestEnable, true, "gpu_get_alphatestenable() - shouldn't take any arguments")
QZ_GPU_GETTER(F_GetAlphaTestRef, eRS_AlphaRef, false, "gpu_get_alphatestref() - shouldn't take any arguments")
#undef QZ_GPU_GETTER

void F_GetFog(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Ignores its argument count. The old result is released before the 4-element array [enable as
  // 0/1, stored colour, start, end] replaces it, with start and end decoded back to floats.
  FREE_RValue(&result);
  CreateArray(&result, 4, GetRS(eRS_FogEnable) != 0 ? 1.0 : 0.0, static_cast<double>(GetRS(eRS_FogColour)),
              static_cast<double>(FromBits(GetRS(eRS_FogStart))), static_cast<double>(FromBits(GetRS(eRS_FogEnd))));
}

void F_GetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  // The result stays -1 when the argument count is wrong, when separate alpha factors differ from
  // the colour factors, or when the pair matches no preset.
  Result_Real(result, -1);
  if (!NoArguments(argc, "gpu_get_blendmode() - shouldn't take any arguments")) return;
  const uint32_t s = GetRS(eRS_SrcBlend), d = GetRS(eRS_DestBlend);
  if (s != GetRS(eRS_SrcBlendAlpha) || d != GetRS(eRS_DestBlendAlpha)) return;
  // Row index is the returned mode and each row is a {src, dest} factor pair. All rows differ, so
  // at most one match writes the result.
  static const uint32_t kModes[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
  for (int mode = 0; mode < 4; ++mode)
    if (s == kModes[mode][0] && d == kModes[mode][1]) Result_Real(result, mode);
}

// Builds an array of the given render states in list order, each as an unsigned number. The old
// result is released first.
void ReturnStates(RValue& result, std::initializer_list<int> states) {
  FREE_RValue(&result);
  CreateArray(&result, 0);
  for (int state : states) {
    RValue v{};
    Result_Real(v, GetRS(state));
    AddRValueToArray(&result, &v);
  }
}

void F_GetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  // The result stays -1 on an argument error. Otherwise it becomes [src, dest].
  Result_Real(result, -1);
  if (NoArguments(argc, "gpu_get_blendmode_ext() - shouldn't take any arguments"))
    ReturnStates(result, {eRS_SrcBlend, eRS_DestBlend});
}

void F_GetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Result_Real(result, -1);
  // Returns [src, dest, srcalpha, destalpha] whether or not separate alpha is enabled.
  if (NoArguments(argc, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments"))
    ReturnStates(result, {eRS_SrcBlend, eRS_DestBlend, eRS_SrcBlendAlpha, eRS_DestBlendAlpha});
}

void F_GetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Result_Real(result, 0);
  // The error message names gpu_get_colorwriteenable_r, but the same handler serves both
  // spellings. An error leaves the result 0.
  if (!NoArguments(argc, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
  const uint32_t mask = GetRS(eRS_ColourWriteEnable);
  FREE_RValue(&result);
  // Unpacks bits 0-3 into four 0/1 entries in argument order. For example, mask 5 gives [1, 0, 1,
  // 0].
  CreateArray(&result, 4, double(mask & 1u), double((mask >> 1) & 1u), double((mask >> 2) & 1u), double((mask >> 3) & 1u));
}

// Sampler getters: stage 0 (no argument) or a given stage; default 0 for filter and repeat, -1 for
// the mip-map settings.
struct SamplerGetter {
  const char* allMessage;
  const char* extMessage;
  int state;
  // Decodes the stored word with the reverse of the setter's mapping. Its field order differs from
  // SamplerSetter, so rows must be written in this struct's order.
  eRead read;
};

// Indexed by the same S_ enum as kSamplerSetters, so both tables must keep the same row order.
const SamplerGetter kSamplerGetters[] = {
    {"gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index", eSS_MagFilter, eRead_Filter},
    {"gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index", eSS_AddressU, eRead_Repeat},
    {"gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index", eSS_MipFilter, eRead_Int},
    {"gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index", eSS_MipBias, eRead_Float},
    {"gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index", eSS_MinMip, eRead_Float},
    {"gpu_get_texmaxmip() - shouldn't take any parameters", "gpu_get_texmaxmip_ext() - should take stage index",
     eSS_MaxMip, eRead_Float},
    {"gpu_get_texmaxaniso() - shouldn't take any parameters", "gpu_get_texmaxaniso_ext() - should take stage index",
     eSS_MaxAniso, eRead_Int},
    {"gpu_get_texmipenable() - shouldn't take any parameters", "gpu_get_texmipenable_ext() - should take stage index",
     eSS_MipEnable, eRead_Int},
};

// Reads only the first state of a pair (MagFilter, AddressU). A MinFilter or AddressV changed on
// its own through gpu_set_state is not reflected here.
void ReturnSampler(RValue& result, const SamplerGetter& g, int stage) {
  const uint32_t v = GetSS(stage, g.state);
  switch (g.read) {
    // Only a stored 1 reports linear and only a stored 0 reports repeat, mirroring
    // ReadSamplerValue. Any other word reports 0.
    case eRead_Filter: Result_Real(result, v == 1 ? 1 : 0); break;
    case eRead_Repeat: Result_Real(result, v == 0 ? 1 : 0); break;
    case eRead_Float: Result_Real(result, FromBits(v)); break;
    default: Result_Real(result, v); break;
  }
}

template <int K>
void GetSamplerAll(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  const SamplerGetter& g = kSamplerGetters[K];
  // This default is what an argument error or an out-of-range stage leaves as the result.
  Result_Real(result, g.read == eRead_Filter || g.read == eRead_Repeat ? 0 : -1);
  // The no-argument form always reports stage 0, even though the matching setter writes all eight
  // stages.
  if (NoArguments(argc, g.allMessage)) ReturnSampler(result, g, 0);
}

template <int K>
void GetSamplerExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const SamplerGetter& g = kSamplerGetters[K];
  Result_Real(result, g.read == eRead_Filter || g.read == eRead_Repeat ? 0 : -1);
  if (argc != 1) {
    QZError("%s", g.extMessage);
    return;
  }
  const int stage = QZGetInt32(args, 0);
  // A stage outside 0-7 returns the default without raising an error.
  if (stage >= 0 && stage < kStages) ReturnSampler(result, g, stage);
}

// ---- Whole state ----

void F_PushState(RValue&, CInstance*, CInstance*, int, RValue*) { g_States.SaveStates(); }
// Push and pop save and restore the manager's whole pending state. Neither checks its argument
// count, and they are meant to be used in matching pairs.
void F_PopState(RValue&, CInstance*, CInstance*, int, RValue*) { g_States.RestoreStates(); }

// Map values are doubles. A float state is decoded from its bits, and any other state becomes its
// unsigned word.
double StateValue(uint32_t bits, bool isFloat) { return isFloat ? static_cast<double>(FromBits(bits)) : static_cast<double>(bits); }

void F_GetState(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // -1 is returned when no free ds_map slot exists, and then no map is created.
  Result_Real(result, -1);
  // The lock lives until return, so the free index found here is filled and populated before any
  // other ds_map call can take it.
  DS_AutoMutex lock;
  const int h = FindFreeDsMapIndex();
  if (h < 0) return;
  CDS_Map* map = new CDS_Map();
  // From here the ds_map table holds the map, and the returned index is the game's handle to it.
  themaps[h] = map;
  for (const StateName& s : g_SaveRenderStates) map->Add(s.key, StateValue(GetRS(s.state), s.isFloat), nullptr);
  char key[32];
  for (const StateName& s : g_SaveSamplerStates)
    for (int stage = 0; stage < kStages; ++stage) {
      // The key is the name with the stage appended, such as "minfilter3". 10 sampler names × 8
      // stages give 80 keys, plus 18 render keys, 98 entries in all. The longest key fits easily
      // in 32 bytes.
      std::snprintf(key, sizeof key, "%s%d", s.key, stage);
      map->Add(key, StateValue(GetSS(stage, s.state), s.isFloat), nullptr);
    }
  Result_Real(result, h);
}

uint32_t ReadStateValue(RValue* value, bool isFloat) {
  // Reads the first value at the pointer as a float (stored as bits) or as an int32, matching how
  // gpu_get_state wrote it.
  return isFloat ? Bits(QZGetFloat(value, 0)) : static_cast<uint32_t>(QZGetInt32(value, 0));
}

// Applies one map entry; keys that name no state are skipped.
void ApplyStateEntry(const char* key, RValue* value) {
  // Render keys must match exactly and are checked first, so a render key is never parsed as a
  // sampler prefix.
  for (const StateName& s : g_SaveRenderStates)
    if (std::strcmp(key, s.key) == 0) {
      SetRS(s.state, ReadStateValue(value, s.isFloat));
      return;
    }
  for (const StateName& s : g_SaveSamplerStates) {
    const size_t n = std::strlen(s.key);
    // Sampler keys match by prefix, and the first matching name wins and returns. atoi reads the
    // stage from the rest: "maxmip2" gives stage 2, and a key with no digits gives stage 0.
    if (std::strncmp(key, s.key, n) != 0) continue;
    const int stage = std::atoi(key + n);
    // A parsed stage outside 0-7 drops the entry. Unlike WriteStage, each filter and address state
    // is written on its own, so "minfilter" can differ from "magfilter".
    if (stage >= 0 && stage < kStages) SetSS(stage, s.state, ReadStateValue(value, s.isFloat));
    return;
  }
}

void F_SetState(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (argc != 1) {
    QZError("gpu_set_state() - wrong number of arguments - should take ds_map");
    return;
  }
  DS_AutoMutex lock;
  // The lock is held for the whole walk, so the map cannot change while its entries are applied.
  CDS_Map* map = DS_GetMap(QZGetInt32(args, 0));
  if (map == nullptr) {
    QZError("gpu_set_state() - ds_map index is invalid");
    return;
  }
  // Every entry is applied in the map's iteration order. Keys that name no state, or that yield no
  // text, change nothing, so a partial map only touches the states it names.
  for (MapStore* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
    const char* key = RValue_GetText(&e->m_key);
    if (key != nullptr) ApplyStateEntry(key, &e->m_value);
  }
}

}  // namespace

// The third value is the argument count. -1 marks handlers that take either a list or one array
// and check the count themselves. Alternate spellings (colour/color, texfilter/tex_filter)
// register the same handler.
void InitGPUFunctions() {
  Function_Add("gpu_set_blendenable", F_SetBlendEnable, 1, true);
  Function_Add("gpu_set_ztestenable", F_SetZTestEnable, 1, true);
  Function_Add("gpu_set_zfunc", F_SetZFunc, 1, true);
  Function_Add("gpu_set_zwriteenable", F_SetZWriteEnable, 1, true);
  Function_Add("gpu_set_fog", F_SetFog, -1, true);
  Function_Add("gpu_set_cullmode", F_SetCullMode, 1, true);
  Function_Add("gpu_set_blendmode", F_SetBlendMode, 1, true);
  Function_Add("gpu_set_blendmode_ext", F_SetBlendModeExt, -1, true);
  Function_Add("gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1, true);
  Function_Add("gpu_set_colorwriteenable", F_SetColourWriteEnable, -1, true);
  Function_Add("gpu_set_colourwriteenable", F_SetColourWriteEnable, -1, true);
  Function_Add("gpu_set_alphatestenable", F_SetAlphaTestEnable, 1, true);
  Function_Add("gpu_set_alphatestref", F_SetAlphaTestRef, 1, true);
  Function_Add("gpu_set_texfilter", SamplerAll<S_Filter>, 1, true);
  Function_Add("gpu_set_texfilter_ext", SamplerExt<S_Filter>, 2, true);
  Function_Add("gpu_set_texrepeat", SamplerAll<S_Repeat>, 1, true);
  Function_Add("gpu_set_texrepeat_ext", SamplerExt<S_Repeat>, 2, true);
  Function_Add("gpu_set_tex_filter", SamplerAll<S_Filter>, 1, true);
  Function_Add("gpu_set_tex_filter_ext", SamplerExt<S_Filter>, 2, true);
  Function_Add("gpu_set_tex_repeat", SamplerAll<S_Repeat>, 1, true);
  Function_Add("gpu_set_tex_repeat_ext", SamplerExt<S_Repeat>, 2, true);
  Function_Add("gpu_set_tex_mip_filter", SamplerAll<S_MipFilter>, 1, true);
  Function_Add("gpu_set_tex_mip_filter_ext", SamplerExt<S_MipFilter>, 2, true);
  Function_Add("gpu_set_tex_mip_bias", SamplerAll<S_MipBias>, 1, true);
  Function_Add("gpu_set_tex_mip_bias_ext", SamplerExt<S_MipBias>, 2, true);
  Function_Add("gpu_set_tex_min_mip", SamplerAll<S_MinMip>, 1, true);
  Function_Add("gpu_set_tex_min_mip_ext", SamplerExt<S_MinMip>, 2, true);
  Function_Add("gpu_set_tex_max_mip", SamplerAll<S_MaxMip>, 1, true);
  Function_Add("gpu_set_tex_max_mip_ext", SamplerExt<S_MaxMip>, 2, true);
  Function_Add("gpu_set_tex_max_aniso", SamplerAll<S_MaxAniso>, 1, true);
  Function_Add("gpu_set_tex_max_aniso_ext", SamplerExt<S_MaxAniso>, 2, true);
  Function_Add("gpu_set_tex_mip_enable", SamplerAll<S_MipEnable>, 1, true);
  Function_Add("gpu_set_tex_mip_enable_ext", SamplerExt<S_MipEnable>, 2, true);
  Function_Add("gpu_get_blendenable", F_GetBlendEnable, 0, true);
  Function_Add("gpu_get_ztestenable", F_GetZTestEnable, 0, true);
  Function_Add("gpu_get_zfunc", F_GetZFunc, 0, true);
  Function_Add("gpu_get_zwriteenable", F_GetZWriteEnable, 0, true);
  Function_Add("gpu_get_fog", F_GetFog, 0, true);
  Function_Add("gpu_get_cullmode", F_GetCullMode, 0, true);
  Function_Add("gpu_get_blendmode", F_GetBlendMode, 0, true);
  Function_Add("gpu_get_blendmode_ext", F_GetBlendModeExt, 0, true);
  Function_Add("gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0, true);
  Function_Add("gpu_get_blendmode_src", F_GetBlendSrc, 0, true);
  Function_Add("gpu_get_blendmode_dest", F_GetBlendDest, 0, true);
  Function_Add("gpu_get_blendmode_srcalpha", F_GetBlendSrcAlpha, 0, true);
  Function_Add("gpu_get_blendmode_destalpha", F_GetBlendDestAlpha, 0, true);
  Function_Add("gpu_get_colorwriteenable", F_GetColourWriteEnable, 0, true);
  Function_Add("gpu_get_colourwriteenable", F_GetColourWriteEnable, 0, true);
  Function_Add("gpu_get_alphatestenable", F_GetAlphaTestEnable, 0, true);
  Function_Add("gpu_get_alphatestref", F_GetAlphaTestRef, 0, true);
  Function_Add("gpu_get_texfilter", GetSamplerAll<S_Filter>, 0, true);
  Function_Add("gpu_get_texfilter_ext", GetSamplerExt<S_Filter>, 1, true);
  Function_Add("gpu_get_texrepeat", GetSamplerAll<S_Repeat>, 0, true);
  Function_Add("gpu_get_texrepeat_ext", GetSamplerExt<S_Repeat>, 1, true);
  Function_Add("gpu_get_tex_filter", GetSamplerAll<S_Filter>, 0, true);
  Function_Add("gpu_get_tex_filter_ext", GetSamplerExt<S_Filter>, 1, true);
  Function_Add("gpu_get_tex_repeat", GetSamplerAll<S_Repeat>, 0, true);
  Function_Add("gpu_get_tex_repeat_ext", GetSamplerExt<S_Repeat>, 1, true);
  Function_Add("gpu_get_tex_mip_filter", GetSamplerAll<S_MipFilter>, 0, true);
  Function_Add("gpu_get_tex_mip_filter_ext", GetSamplerExt<S_MipFilter>, 1, true);
  Function_Add("gpu_get_tex_mip_bias", GetSamplerAll<S_MipBias>, 0, true);
  Function_Add("gpu_get_tex_mip_bias_ext", GetSamplerExt<S_MipBias>, 1, true);
  Function_Add("gpu_get_tex_min_mip", GetSamplerAll<S_MinMip>, 0, true);
  Function_Add("gpu_get_tex_min_mip_ext", GetSamplerExt<S_MinMip>, 1, true);
  Function_Add("gpu_get_tex_max_mip", GetSamplerAll<S_MaxMip>, 0, true);
  Function_Add("gpu_get_tex_max_mip_ext", GetSamplerExt<S_MaxMip>, 1, true);
  Function_Add("gpu_get_tex_max_aniso", GetSamplerAll<S_MaxAniso>, 0, true);
  Function_Add("gpu_get_tex_max_aniso_ext", GetSamplerExt<S_MaxAniso>, 1, true);
  Function_Add("gpu_get_tex_mip_enable", GetSamplerAll<S_MipEnable>, 0, true);
  Function_Add("gpu_get_tex_mip_enable_ext", GetSamplerExt<S_MipEnable>, 1, true);
  Function_Add("gpu_push_state", F_PushState, 0, true);
  Function_Add("gpu_pop_state", F_PopState, 0, true);
  Function_Add("gpu_get_state", F_GetState, 0, true);
  Function_Add("gpu_set_state", F_SetState, 1, true);
}
