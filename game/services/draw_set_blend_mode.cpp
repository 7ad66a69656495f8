// Script asset draw_set_blend_mode: the legacy name of gpu_set_blendmode, and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("draw_set_blend_mode");
const kql::Builtin gpu_set_blendmode("gpu_set_blendmode");

}  // namespace

KQL_SCRIPT_FN(kql_Script_draw_set_blend_mode) {
  kql::Self s(self, other);
  s.call(gpu_set_blendmode, kql::Argument(argc, args, 0));
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_draw_set_blend_mode) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_draw_set_blend_mode);
  return result;
}
