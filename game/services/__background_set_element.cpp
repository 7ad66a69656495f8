// Script asset __background_set_element: builds the layer of one legacy background slot (or of
// the background colour) with one background element, after giving every compatibility layer
// the depth that keeps backgrounds behind and foregrounds in front of the room's other layers;
// and its binder.
#include <algorithm>
#include <climits>
#include <string>

#include "BackgroundLayers.h"

namespace {

namespace bl = background_layers;

const kql::Global gThisScript("__background_set_element");
const kql::Builtin array_length("array_length");
const kql::Builtin layer_get_all("layer_get_all");
const kql::Builtin layer_get_depth("layer_get_depth");
const kql::Builtin layer_depth("layer_depth");
const kql::Builtin layer_destroy("layer_destroy");
const kql::Builtin layer_create("layer_create");
const kql::Builtin layer_x("layer_x");
const kql::Builtin layer_y("layer_y");
const kql::Builtin layer_hspeed("layer_hspeed");
const kql::Builtin layer_vspeed("layer_vspeed");
const kql::Builtin layer_background_create("layer_background_create");
const kql::Builtin layer_background_visible("layer_background_visible");
const kql::Builtin layer_background_htiled("layer_background_htiled");
const kql::Builtin layer_background_vtiled("layer_background_vtiled");
const kql::Builtin layer_background_xscale("layer_background_xscale");
const kql::Builtin layer_background_yscale("layer_background_yscale");
const kql::Builtin layer_background_stretch("layer_background_stretch");
const kql::Builtin layer_background_blend("layer_background_blend");
const kql::Builtin layer_background_alpha("layer_background_alpha");

// With no other layer the bounds start inverted, so the floor and the ceiling decide.
constexpr double kNearestStart = 1000000000;
constexpr double kFarthestStart = -1000000000;
constexpr double kFarthestFloor = 2147483600;
constexpr double kNearestCeiling = -2147482000;

// Layer depths are 32-bit: a room whose layers lie within 1,100 of either end would push the
// computed depths past it.
double Depth(double d) { return std::clamp(d, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)); }

}  // namespace

// __background_set_element(slot or -1, visible, foreground, sprite, x, y, htiled, vtiled, xscale,
// yscale, stretch, hspeed, vspeed, blend, alpha): [element, layer] of the new layer; [-1, -1] for a
// slot outside 0 to 7 (nothing is made).
KQL_SCRIPT_FN(kql_Script___background_set_element) {
  kql::Self s(self, other);
  auto arg = [argc, args](int i) -> const kql::Value& { return kql::Argument(argc, args, i); };
  const bool colour = arg(0) == -1;
  const int slot = bl::SlotOf(arg(0));
  result = kql::ArrayOf({kql::Real(-1), kql::Real(-1)});
  if (!colour && slot < 0) return result;

  // The room's layers: the compatibility ones by slot, the bounds of the depths of the others.
  double nearest = kNearestStart, farthest = kFarthestStart;
  kql::Value slotLayer[bl::kSlots];
  bool foreground[bl::kSlots] = {};
  for (kql::Value& l : slotLayer) l = kql::Real(-1);
  kql::Value colourLayer = kql::Real(-1);
  const kql::Value all = s.call(layer_get_all);
  const int n = kql::Int(s.call(array_length, all));
  for (int i = 0; i < n; ++i) {
    const kql::Value layer = *all[i];
    const bl::Mark m = bl::MarkOf(s, layer);
    switch (m.kind) {
      case bl::Kind::kForeground:
      case bl::Kind::kBackground:
        if (const int k = bl::SlotOf(m.slot); k >= 0) {
          slotLayer[k] = layer;
          foreground[k] = m.kind == bl::Kind::kForeground;
        }
        break;
      case bl::Kind::kColour: colourLayer = layer; break;
      case bl::Kind::kOther: {
        const double d = kql::Num(s.call(layer_get_depth, layer));
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        break;
      }
    }
  }
  farthest = std::max(farthest + 100 + 1000, kFarthestFloor);
  nearest = std::min(nearest - 100, kNearestCeiling);
  auto slotDepth = [&](int k, bool front) { return Depth(front ? nearest - 100.0 * k : farthest - 100 - 100.0 * k); };
  for (int k = 0; k < bl::kSlots; ++k)
    if (slotLayer[k] != -1) s.call(layer_depth, slotLayer[k], slotDepth(k, foreground[k]));
  if (colourLayer != -1) s.call(layer_depth, colourLayer, Depth(farthest));

  // The new layer replaces the slot's old one with everything on it.
  const bool front = arg(2) == kql::Bool(true);
  std::string name = colour ? bl::kColourName : std::string(front ? bl::kForegroundPrefix : bl::kBackgroundPrefix) +
                                                     std::to_string(slot);
  const double depth = colour ? Depth(farthest) : slotDepth(slot, front);
  const kql::Value& old = colour ? colourLayer : slotLayer[slot];
  if (old != -1) s.call(layer_destroy, old);
  const kql::Value layer = s.call(layer_create, depth, name.c_str());
  s.call(layer_x, layer, arg(4));
  s.call(layer_y, layer, arg(5));
  s.call(layer_hspeed, layer, arg(11));
  s.call(layer_vspeed, layer, arg(12));
  const kql::Value element = s.call(layer_background_create, layer, arg(3));
  s.call(layer_background_visible, element, arg(1));
  s.call(layer_background_htiled, element, arg(6));
  s.call(layer_background_vtiled, element, arg(7));
  s.call(layer_background_xscale, element, arg(8));
  s.call(layer_background_yscale, element, arg(9));
  s.call(layer_background_stretch, element, arg(10));
  s.call(layer_background_blend, element, arg(13));
  s.call(layer_background_alpha, element, arg(14));
  result = kql::ArrayOf({element, layer});
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___background_set_element) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___background_set_element);
  return result;
}
