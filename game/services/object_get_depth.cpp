// Script asset object_get_depth: the legacy depth of an object from the start-up table (0 for every
// object without one).
#include "game/GameApi.h"

namespace {

const kql::Global gObjectID2Depth("__objectID2Depth");

}  // namespace

// object_get_depth(object): __objectID2Depth[object] when the object lies inside the table, else 0.
KQL_SCRIPT_FN(kql_Script_object_get_depth) {
  kql::Self s(self, other);
  const kql::Value& object = kql::Argument(argc, args, 0);
  const double o = kql::Num(object);
  const double length = kql::Num(s.call(fn::array_length_1d, s.global(gObjectID2Depth)));
  result = kql::Real(0);
  if (kql::Ge(o, 0) && kql::Lt(o, length)) result = s.globalAt(gObjectID2Depth, kql::Int(object));
  return result;
}
