// Script asset pal_swap_reset: ends palette-swapped drawing.
#include "game/GameApi.h"

namespace {

}  // namespace

// pal_swap_reset(): back to the default shader.
KQL_SCRIPT_FN(kql_Script_pal_swap_reset) {
  (void)argc, (void)args;
  kql::Self(self, other).call(fn::shader_reset);
  result = kql::Value();
  return result;
}
