// Script asset __global_object_depths: the table of legacy object depths that instance_create
// creates with, built once at start-up. Only the three objects of the parallax background asset
// have a depth of their own; they are found by name.
#include "game/GameApi.h"

namespace {

const kql::Global gObjectNames("__objectNames");
const kql::Global gObjectDepths("__objectDepths");
const kql::Global gObjectID2Depth("__objectID2Depth");

}  // namespace

// Fills __objectNames and __objectDepths, then rebuilds __objectID2Depth from nothing: entry id of
// each named object that exists holds its depth; gaps read 0.
KQL_SCRIPT_VOID(kql_Script___global_object_depths) {
  kql::Self s(self, other);
  s.setGlobalAt(gObjectDepths, 0, 0.0);
  s.setGlobalAt(gObjectDepths, 1, 0.0);
  s.setGlobalAt(gObjectDepths, 2, 1000.0);
  s.setGlobalAt(gObjectNames, 0, "follow");
  s.setGlobalAt(gObjectNames, 1, "cycleroom");
  s.setGlobalAt(gObjectNames, 2, "DBobject");
  const int n = kql::Int(s.call(fn::array_length_1d, s.global(gObjectDepths)));
  s.setGlobal(gObjectID2Depth, kql::Array(std::initializer_list<double>{}));
  for (int i = 0; i < n; ++i) {
    const int id = kql::Int(s.call(fn::asset_get_index, s.globalAt(gObjectNames, i)));
    if (id >= 0) s.setGlobalAt(gObjectID2Depth, id, s.globalAt(gObjectDepths, i));
  }
}
