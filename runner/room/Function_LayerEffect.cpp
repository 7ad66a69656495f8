// The effect built-ins; see Function_LayerEffect.h.
#include "room/Function_LayerEffect.h"

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/RValue.h"
#include "effects/EffectInfo.h"
#include "effects/EffectInstance.h"
#include "effects/EffectsManager.h"
#include "room/Function_Layer.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"

namespace {

using layerfn::CountIs;
using layerfn::LayerArg;
using layerfn::TargetRoom;

// The effect variable that holds the single-layer flag; fx_get_single_layer reads it and
// fx_set_single_layer writes it.
constexpr const char* kSingleLayer = "kqAffectsSingleLayerOnly";

// The FX object of args[0] for a handler of `count` arguments, with the result's default set
// first; null (reported) on a wrong count or a value that is no FX object.
EffectInstance* FxArg(RValue& result, double fallback, int argc, int count, RValue* args, const char* name,
                      const char* notFx) {
  // The fallback goes in first so that each early return below leaves it as the answer.
  Result_Real(result, fallback);
  if (!CountIs(argc, count, name)) return nullptr;
  if (!g_EffectsManager.IsRValueAnEffect(&args[0])) {
    QZError("%s() - %s should be an FX object", name, notFx);
    return nullptr;
  }
  // Once IsRValueAnEffect accepts args[0], its object pointer is read as an EffectInstance.
  return static_cast<EffectInstance*>(args[0].pObj);
}

void F_FxCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "fx_create")) return;
  // A type name the effects manager makes no instance for gives null and leaves -1.
  EffectInstance* fx = g_EffectsManager.CreateNewEffectInstance(QZGetString(args, 0), false);
  if (fx == nullptr) return;
  Result_Object(result, fx);
  // The new object is stored in the result, then passed to DeterminePotentialRoot with the top of
  // the context stack, as the parameter struct is in fx_get_parameters.
  DeterminePotentialRoot(GetContextStackTop(), fx);
}

void F_FxGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  EffectInstance* fx = FxArg(result, -1, argc, 1, args, "fx_get_name", "parameter");
  if (fx == nullptr) return;
  const char* name = fx->m_pInfo != nullptr ? fx->m_pInfo->m_pName : nullptr;
  // The result is freed before the string is written into it; an instance without info or without
  // a name answers an empty string.
  FREE_RValue(&result);
  QZCreateString(&result, name != nullptr ? name : "");
}

void F_FxGetParameterNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // GetParamNames writes the result itself, replacing the -1.
  if (EffectInstance* fx = FxArg(result, -1, argc, 1, args, "fx_get_parameter_names", "parameter"))
    fx->GetParamNames(result);
}

void F_FxGetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  EffectInstance* fx = FxArg(result, -1, argc, 2, args, "fx_get_parameter", "first parameter");
  if (fx == nullptr) return;
  // A parameter name the instance does not have leaves -1; otherwise the result gets a copy of the
  // value.
  if (const RValue* value = fx->GetParamVar(QZGetString(args, 1))) Result_Copy(result, value);
}

void F_FxGetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  EffectInstance* fx = FxArg(result, -1, argc, 1, args, "fx_get_parameters", "parameter");
  if (fx == nullptr) return;
  // No parameter struct leaves -1.
  if (QZObjectBase* params = fx->GetParamVars()) {
    Result_Object(result, params);
    DeterminePotentialRoot(GetContextStackTop(), params);
  }
}

void F_FxGetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  EffectInstance* fx = FxArg(result, 0, argc, 1, args, "fx_get_single_layer", "parameter");
  if (fx == nullptr) return;
  RValue* flag = fx->GetVar(kSingleLayer);
  // A missing flag variable reads as 0, the same as false.
  Result_Real(result, flag != nullptr && QZGetBool(flag, 0) ? 1 : 0);
}

void F_FxSetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  // Registered with a variable count, so the check is by hand: at least the FX object, a name and
  // one value.
  if (argc < 3) {
    QZError("fx_set_parameter() - wrong number of arguments");
    return;
  }
  if (!g_EffectsManager.IsRValueAnEffect(&args[0])) {
    QZError("fx_set_parameter() - first parameter should be an FX object");
    return;
  }
  auto* fx = static_cast<EffectInstance*>(args[0].pObj);
  const char* name = QZGetString(args, 1);
  // With exactly one value it is passed as it is; with more, args[2] onward are packed into a new
  // array, so fx_set_parameter(fx, name, a, b, c) stores a three-cell array.
  if (argc == 3) {
    fx->SetParamVar(name, &args[2]);
    return;
  }
  RValue values;
  RValue_SetUndefined(&values);
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  array->Resize(argc - 2);
  for (int i = 2; i < argc; ++i) {
    // Each cell is made undefined before the argument is copied into it.
    RValue_SetUndefined(&array->m_pArray[i - 2]);
    COPY_RValue(&array->m_pArray[i - 2], &args[i]);
  }
  values.pRefArray = array;
  // The local value is turned into an array value by hand, pointing at the new array.
  values.flags = 0;
  values.kind = VALUE_ARRAY;
  fx->SetParamVar(name, &values);
  // The parameter keeps its copy.
  FREE_RValue(&values);
}

void F_FxSetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  EffectInstance* fx = FxArg(result, -1, argc, 2, args, "fx_set_parameters", "first parameter");
  if (fx == nullptr) return;
  // Any non-null object passes this check and is handed to SetParamVars.
  if (RValue_Kind(&args[1]) != VALUE_OBJECT || args[1].pObj == nullptr) {
    QZError("fx_set_parameters() - second parameter should be a parameter struct");
    return;
  }
  fx->SetParamVars(args[1].pObj);
}

void F_FxSetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  EffectInstance* fx = FxArg(result, -1, argc, 2, args, "fx_set_single_layer", "first parameter");
  if (fx == nullptr) return;
  const uint8_t flag = QZGetBool(args, 1) ? 1 : 0;
  // The flag is written as one byte of boolean parameter data under kSingleLayer.
  fx->SetParam(kSingleLayer, eEffectParam_Bool, 1, &flag);
}

void F_LayerSetFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "layer_set_fx")) return;
  // The effect is checked before the layer is looked up; a missing layer then returns -1 with no
  // error.
  if (!g_EffectsManager.IsRValueAnEffect(&args[1])) {
    QZError("layer_set_fx() - second parameter should be an FX object");
    return;
  }
  CRoom* room = TargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) return;
  layer->SetEffect(&args[1]);
  // The room is non-null here, since LayerArg answers null for a null room; the layer's id joins
  // the room's effect-layer list, which layer_clear_fx removes it from.
  room->AddEffectLayerID(layer->m_id);
}

void F_LayerGetFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_get_fx")) return;
  CLayer* layer = LayerArg(TargetRoom(), args, 0);
  // Only a stored value that is still an FX object is copied out; otherwise the answer stays -1.
  if (layer != nullptr && g_EffectsManager.IsRValueAnEffect(&layer->m_effect)) Result_Copy(result, &layer->m_effect);
}

void F_LayerClearFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_clear_fx")) return;
  CRoom* room = TargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) return;
  RValue none;
  RValue_SetUndefined(&none);
  // Setting an undefined value takes the effect off the layer before the room drops the layer id.
  layer->SetEffect(&none);
  room->RemoveEffectLayerID(layer->m_id);
}

void F_LayerEnableFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "layer_enable_fx")) return;
  // Only the flag is stored, as 1 or 0; a missing layer is ignored.
  if (CLayer* layer = LayerArg(TargetRoom(), args, 0)) layer->m_effectToBeEnabled = QZGetBool(args, 1) ? 1 : 0;
}

void F_LayerFxIsEnabled(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // A wrong count or a missing layer answers 1.
  Result_Real(result, 1);
  if (!CountIs(argc, 1, "layer_fx_is_enabled")) return;
  if (CLayer* layer = LayerArg(TargetRoom(), args, 0)) Result_Real(result, layer->m_effectToBeEnabled != 0 ? 1 : 0);
}

}  // namespace

void InitEffectFunctions() {
  Function_Add("fx_create", F_FxCreate, 1, false);
  Function_Add("fx_get_name", F_FxGetName, 1, false);
  Function_Add("fx_get_parameter_names", F_FxGetParameterNames, 1, false);
  Function_Add("fx_get_parameter", F_FxGetParameter, 2, false);
  Function_Add("fx_get_parameters", F_FxGetParameters, 1, false);
  Function_Add("fx_get_single_layer", F_FxGetSingleLayer, 1, false);
  // -1 registers fx_set_parameter with a variable argument count, checked in the handler.
  Function_Add("fx_set_parameter", F_FxSetParameter, -1, false);
  Function_Add("fx_set_parameters", F_FxSetParameters, 2, false);
  Function_Add("fx_set_single_layer", F_FxSetSingleLayer, 2, false);
  Function_Add("layer_set_fx", F_LayerSetFx, 2, false);
  Function_Add("layer_get_fx", F_LayerGetFx, 1, false);
  Function_Add("layer_clear_fx", F_LayerClearFx, 1, false);
  Function_Add("layer_enable_fx", F_LayerEnableFx, 2, false);
  Function_Add("layer_fx_is_enabled", F_LayerFxIsEnabled, 1, false);
}
