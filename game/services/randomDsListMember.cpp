// Script asset randomDsListMember: one element of a ds_list, each with the same chance (the maze
// generator picks the cell that starts a new group with it), and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("randomDsListMember");
const kql::Builtin ds_list_size("ds_list_size");
const kql::Builtin ds_list_find_value("ds_list_find_value");
const kql::Builtin irandom("irandom");

}  // namespace

// randomDsListMember(list): ds_list_find_value(list, irandom(size - 1)); an empty list gives
// undefined, since both draws lie outside it.
KQL_SCRIPT_FN(kql_Script_randomDsListMember) {
  kql::Self s(self, other);
  const kql::Value& list = kql::Argument(argc, args, 0);
  kql::Value n = s.call(ds_list_size, list);
  result = s.call(ds_list_find_value, list, s.call(irandom, n - 1));
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_randomDsListMember) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_randomDsListMember);
  return result;
}
