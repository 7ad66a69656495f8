// Script asset pal_swap_reset: ends palette-swapped drawing, and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("pal_swap_reset");

namespace fn {
const kql::Builtin shader_reset("shader_reset");
}  // namespace fn

}  // namespace

// pal_swap_reset(): back to the default shader.
KQL_SCRIPT_FN(kql_Script_pal_swap_reset) {
  (void)argc, (void)args;
  kql::Self(self, other).call(fn::shader_reset);
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_pal_swap_reset) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_pal_swap_reset);
  return result;
}
