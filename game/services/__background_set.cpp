// Script asset __background_set: sets one numbered property of a legacy background slot and reads
// it back.
#include "game/GameApi.h"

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
