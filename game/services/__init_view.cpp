// Script asset __init_view: the set-up script of the legacy view family, which has nothing to set
// up (the views live on the room's cameras), and its binder.
#include "game/GameApi.h"

namespace {
const kql::Global gThisScript("__init_view");
}  // namespace

KQL_SCRIPT_FN(kql_Script___init_view) {
  (void)self, (void)other, (void)argc, (void)args;
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___init_view) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___init_view);
  return result;
}
