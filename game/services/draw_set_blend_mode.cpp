// Script asset draw_set_blend_mode: the legacy name of gpu_set_blendmode.
#include "game/GameApi.h"

KQL_SCRIPT_VOID(kql_Script_draw_set_blend_mode) {
  kql::Self s(self, other);
  s.call(fn::gpu_set_blendmode, kql::Argument(argc, args, 0));
}
