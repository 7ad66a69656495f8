// The layers of the legacy background slots; see BackgroundLayers.h.
#include "BackgroundLayers.h"

namespace background_layers {

namespace {

const kql::Builtin layer_get_name("layer_get_name");
const kql::Builtin string_pos("string_pos");
const kql::Builtin string_char_at("string_char_at");
const kql::Builtin string_length("string_length");
const kql::Builtin real("real");
const kql::Builtin array_length("array_length");
const kql::Builtin layer_get_all_elements("layer_get_all_elements");
const kql::Builtin layer_get_element_type("layer_get_element_type");

constexpr int kBackgroundElement = 1;

// The prefixes are 25 characters long: the slot is character 26.
constexpr int kSlotCharacter = 26;

// string_pos gives a 1-based position, or 0 when the marker is absent, so the marker may stand
// anywhere in the name, not only at its start.
bool Contains(const kql::Self& s, const kql::Value& name, const char* marker) {
  return kql::Gt(kql::Num(s.call(string_pos, marker, name)), 0);
}

kql::Value SlotAfterPrefix(const kql::Self& s, const kql::Value& name) {
  const kql::Value c = s.call(string_char_at, name, kSlotCharacter);
  // A name that ends at the prefix gives an empty character, and the slot is then undefined. For
  // Compatibility_Background_3, character 26 is 3, read as the number 3.
  if (kql::Eq(kql::Num(s.call(string_length, c)), 0)) return kql::Value();
  return s.call(real, c);
}

}  // namespace

Mark MarkOf(const kql::Self& s, const kql::Value& layer) {
  const kql::Value name = s.call(layer_get_name, layer);
  Mark m;
  // Foreground is tested first, so a name holding both prefixes counts as foreground; the colour
  // name is tested last.
  if (Contains(s, name, kForegroundPrefix)) {
    m.kind = Kind::kForeground;
    m.slot = SlotAfterPrefix(s, name);
  } else if (Contains(s, name, kBackgroundPrefix)) {
    m.kind = Kind::kBackground;
    m.slot = SlotAfterPrefix(s, name);
  } else if (Contains(s, name, kColourName)) {
    m.kind = Kind::kColour;
  }
  return m;
}

kql::Value LastBackgroundElement(const kql::Self& s, const kql::Value& layer) {
  // Each background element overwrites last, so the final one in the layer's order wins; -1 stays
  // when none matches.
  kql::Value last = kql::Real(-1);
  const kql::Value elements = s.call(layer_get_all_elements, layer);
  const int count = kql::Int(s.call(array_length, elements));
  for (int e = 0; e < count; ++e) {
    const kql::Value element = *elements[e];
    if (s.call(layer_get_element_type, element) == kBackgroundElement) last = element;
  }
  return last;
}

}  // namespace background_layers
