// Script asset randomDsListMember: one element of a ds_list, each with the same chance (the maze
// generator picks the cell that starts a new group with it).
#include "game/GameApi.h"

// randomDsListMember(list): ds_list_find_value(list, irandom(size - 1)); an empty list gives
// undefined, since both draws lie outside it.
KQL_SCRIPT_FN(kql_Script_randomDsListMember) {
  kql::Self s(self, other);
  const kql::Value& list = kql::Argument(argc, args, 0);
  kql::Value n = s.call(fn::ds_list_size, list);
  result = s.call(fn::ds_list_find_value, list, s.call(fn::irandom, n - 1));
  return result;
}
