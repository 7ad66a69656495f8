// The numbered global scripts of the start-up list: each calls one set-up script of the legacy
// interface (object depths, particle globals, drawing defaults) before the first room starts.
#include "game/GameApi.h"

KQL_SCRIPT_FN(kql_GlobalScript_0) {
  kql::Self(self, other).script(kql_Script___global_object_depths);
  (void)argc, (void)args;
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_1) {
  kql::Self(self, other).script(kql_Script___init_action);
  (void)argc, (void)args;
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_2) {
  kql::Self(self, other).script(kql_Script___init_global);
  (void)argc, (void)args;
  return result;
}
