// Script asset __background_set: sets one numbered property of a legacy background slot and reads
// it back, and its binder.
#include "game/GameApi.h"

namespace {
const kql::Global gThisScript("__background_set");
}  // namespace

// __background_set(property, slot, value): the property's value after the change.
KQL_SCRIPT_FN(kql_Script___background_set) {
  kql::Self s(self, other);
  const kql::Value& property = kql::Argument(argc, args, 0);
  const kql::Value& slot = kql::Argument(argc, args, 1);
  const kql::Value triple = s.script(kql_Script___background_get_element, slot);
  s.script(kql_Script___background_set_internal, property, slot, kql::Argument(argc, args, 2), triple);
  result = s.script(kql_Script___background_get_internal, property, slot, triple);
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___background_set) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___background_set);
  return result;
}
