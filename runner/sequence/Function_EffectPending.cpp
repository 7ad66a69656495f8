// The effect built-ins have their names and argument counts, so that built-in indices stay fixed,
// but effect instances cannot be made yet: each answers as for an effect or layer that does not
// exist (-1).
#include "sequence/SequenceManager.h"

#include "core/BuiltinResult.h"
#include "core/Function.h"

namespace {

void F_NotFound(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, -1); }

struct Row {
  const char* name;
  int argc;
};

const Row kEffectRows[] = {
    {"fx_create", 1},          {"fx_get_name", 1},       {"fx_get_parameter_names", 1},
    {"fx_get_parameter", 2},   {"fx_get_parameters", 1}, {"fx_get_single_layer", 1},
    {"fx_set_parameter", -1},  {"fx_set_parameters", 2}, {"fx_set_single_layer", 2},
    {"layer_set_fx", 2},       {"layer_get_fx", 1},      {"layer_clear_fx", 1},
    {"layer_enable_fx", 2},    {"layer_fx_is_enabled", 1},
};

template <size_t N>
void AddRows(const Row (&rows)[N]) {
  for (const Row& r : rows) Function_Add(r.name, F_NotFound, r.argc, false);
}

}  // namespace

void InitEffectFunctions() { AddRows(kEffectRows); }
