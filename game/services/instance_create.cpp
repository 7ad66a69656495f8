// Script asset instance_create: the legacy instance_create(x, y, object), which creates at the
// object's legacy depth, and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("instance_create");
const kql::Builtin instance_create_depth("instance_create_depth");

}  // namespace

// instance_create(x, y, object): instance_create_depth(x, y, object_get_depth(object), object);
// the new instance's id, or -1 when none was made.
KQL_SCRIPT_FN(kql_Script_instance_create) {
  kql::Self s(self, other);
  const kql::Value& object = kql::Argument(argc, args, 2);
  kql::Value depth = s.script(kql_Script_object_get_depth, object);
  result = s.call(instance_create_depth, kql::Argument(argc, args, 0), kql::Argument(argc, args, 1), depth, object);
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_instance_create) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_instance_create);
  return result;
}
