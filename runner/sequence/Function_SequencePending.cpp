// The sequence, animation-curve and effect built-ins have their names and argument counts now, so
// that built-in indices stay fixed, but they do not reach the sequence and curve registries yet:
// each answers as for a sequence, curve or effect that does not exist (-1, or 0 for the existence
// questions and the sub-track list). Their behaviour arrives with the scripting surface.
#include "sequence/SequenceManager.h"

#include "core/BuiltinResult.h"
#include "core/Function.h"

namespace {

void F_NotFound(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, -1); }
void F_None(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0); }

struct Row {
  const char* name;
  int argc;
  bool answersZero;
};

const Row kSequenceRows[] = {
    {"sequence_length", 2, false},           {"sequence_fps", 2, false},
    {"sequence_loopmode", 2, false},         {"sequence_name", 2, false},
    {"sequence_get_length", 1, false},       {"sequence_get_fps", 1, false},
    {"sequence_get_loopmode", 1, false},     {"sequence_get_name", 1, false},
    {"sequence_get_tracks", 1, false},       {"sequence_track_get_name", 1, false},
    {"sequence_track_get_type", 1, false},   {"sequence_track_get_animcurves", 1, false},
    {"sequence_track_get_numkeyframes", 1, false}, {"sequence_track_get_keyframe", 2, false},
    {"sequence_track_get_tracks", 1, true},  {"animcurve_get", 1, false},
    {"animcurve_get_channel", 2, false},     {"animcurve_get_channel_index", 2, false},
    {"animcurve_channel_evaluate", 2, false}, {"sequence_create", 0, false},
    {"sequence_destroy", 1, false},          {"sequence_get", 1, false},
    {"sequence_exists", 1, true},            {"animcurve_create", 0, false},
    {"animcurve_destroy", 1, false},         {"animcurve_exists", 1, true},
    {"animcurve_channel_new", 0, false},     {"animcurve_point_new", 0, false},
    {"sequence_keyframe_new", 1, false},     {"sequence_keyframedata_new", 1, false},
    {"sequence_track_new", 1, false},        {"sequence_get_objects", 1, false},
    {"sequence_instance_override_object", 3, false},
};

const Row kEffectRows[] = {
    {"fx_create", 1, false},          {"fx_get_name", 1, false},       {"fx_get_parameter_names", 1, false},
    {"fx_get_parameter", 2, false},   {"fx_get_parameters", 1, false}, {"fx_get_single_layer", 1, false},
    {"fx_set_parameter", -1, false},  {"fx_set_parameters", 2, false}, {"fx_set_single_layer", 2, false},
    {"layer_set_fx", 2, false},       {"layer_get_fx", 1, false},      {"layer_clear_fx", 1, false},
    {"layer_enable_fx", 2, false},    {"layer_fx_is_enabled", 1, false},
};

template <size_t N>
void AddRows(const Row (&rows)[N]) {
  for (const Row& r : rows) Function_Add(r.name, r.answersZero ? F_None : F_NotFound, r.argc, false);
}

}  // namespace

void InitSequenceFunctions() { AddRows(kSequenceRows); }

void InitEffectFunctions() { AddRows(kEffectRows); }
