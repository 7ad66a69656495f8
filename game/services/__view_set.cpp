// Script asset __view_set: writes one numbered property of a legacy view and reads it back, and
// its binder.
#include "game/GameApi.h"

namespace {
const kql::Global gThisScript("__view_set");
}  // namespace

// __view_set(property, view, value): the property's value after the change (-1 for no row).
KQL_SCRIPT_FN(kql_Script___view_set) {
  kql::Self s(self, other);
  const kql::Value& property = kql::Argument(argc, args, 0);
  const kql::Value& view = kql::Argument(argc, args, 1);
  s.script(kql_Script___view_set_internal, property, view, kql::Argument(argc, args, 2));
  result = s.script(kql_Script___view_get, property, view);
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___view_set) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___view_set);
  return result;
}
