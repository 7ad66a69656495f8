// Script asset instance_create: the legacy instance_create(x, y, object), which creates at the
// object's legacy depth.
#include "game/GameApi.h"

// instance_create(x, y, object): instance_create_depth(x, y, object_get_depth(object), object);
// the new instance's id, or -1 when none was made.
KQL_SCRIPT_FN(kql_Script_instance_create) {
  kql::Self s(self, other);
  const kql::Value& object = kql::Argument(argc, args, 2);
  kql::Value depth = s.script(kql_Script_object_get_depth, object);
  result = s.call(fn::instance_create_depth, kql::Argument(argc, args, 0), kql::Argument(argc, args, 1), depth, object);
  return result;
}
