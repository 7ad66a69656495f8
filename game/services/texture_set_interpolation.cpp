// Script asset texture_set_interpolation: the legacy name of gpu_set_texfilter.
#include "game/GameApi.h"

KQL_SCRIPT_VOID(kql_Script_texture_set_interpolation) {
  kql::Self s(self, other);
  s.call(fn::gpu_set_texfilter, kql::Argument(argc, args, 0));
}
