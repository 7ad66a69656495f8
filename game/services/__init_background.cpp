// Script asset __init_background: the set-up script of the legacy background family, which has
// nothing to set up (the slots are made on first use), and its binder.
#include "game/GameApi.h"

namespace {
const kql::Global gThisScript("__init_background");
}  // namespace

KQL_SCRIPT_FN(kql_Script___init_background) {
  (void)self, (void)other, (void)argc, (void)args;
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___init_background) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___init_background);
  return result;
}
