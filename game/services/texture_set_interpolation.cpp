// Script asset texture_set_interpolation: the legacy name of gpu_set_texfilter, and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("texture_set_interpolation");
const kql::Builtin gpu_set_texfilter("gpu_set_texfilter");

}  // namespace

KQL_SCRIPT_FN(kql_Script_texture_set_interpolation) {
  kql::Self s(self, other);
  s.call(gpu_set_texfilter, kql::Argument(argc, args, 0));
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_texture_set_interpolation) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_texture_set_interpolation);
  return result;
}
