// Script asset __background_get_element: the element triple [element, layer, foreground] of a
// legacy background slot, made with the default slot when the room has no layer for it; and its
// binder.
#include "BackgroundLayers.h"

namespace {

namespace bl = background_layers;

const kql::Global gThisScript("__background_get_element");
const kql::Builtin array_length("array_length");
const kql::Builtin layer_get_all("layer_get_all");

}  // namespace

// __background_get_element(slot): the first layer carrying the slot gives the triple of its last
// background element ([-1, -1, -1] when it holds none); a slot outside 0 to 7 reads [-1, -1, -1].
KQL_SCRIPT_FN(kql_Script___background_get_element) {
  kql::Self s(self, other);
  const kql::Value& slot = kql::Argument(argc, args, 0);
  result = kql::ArrayOf({kql::Real(-1), kql::Real(-1), kql::Real(-1)});
  if (bl::SlotOf(slot) < 0) return result;
  const kql::Value all = s.call(layer_get_all);
  const int n = kql::Int(s.call(array_length, all));
  for (int i = 0; i < n; ++i) {
    const kql::Value layer = *all[i];
    const bl::Mark m = bl::MarkOf(s, layer);
    if (m.kind != bl::Kind::kForeground && m.kind != bl::Kind::kBackground) continue;
    if ((m.slot.kind & MASK_KIND_RVALUE) == VALUE_UNDEFINED || m.slot != slot) continue;
    const kql::Value element = bl::LastBackgroundElement(s, layer);
    if (element != -1) result = kql::ArrayOf({element, layer, kql::Bool(m.kind == bl::Kind::kForeground)});
    return result;
  }
  const kql::Value made = s.script(kql_Script___background_set_element, slot, kql::Bool(false), kql::Bool(false), -1, 0,
                                   0, kql::Bool(true), kql::Bool(true), 1, 1, kql::Bool(true), 0, 0, 16777215, 1);
  result = kql::ArrayOf({*made[0], *made[1], kql::Bool(false)});
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___background_get_element) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___background_get_element);
  return result;
}
