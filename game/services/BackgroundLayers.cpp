// The layers of the legacy background slots; see BackgroundLayers.h.
#include "BackgroundLayers.h"

namespace background_layers {

namespace {

constexpr int kBackgroundElement = 1;

// The prefixes are 25 characters long: the slot is character 26.
constexpr int kSlotCharacter = 26;

bool Contains(const kql::Self& s, const kql::Value& name, const char* marker) {
  return kql::Gt(kql::Num(s.call(fn::string_pos, marker, name)), 0);
}

kql::Value SlotAfterPrefix(const kql::Self& s, const kql::Value& name) {
  const kql::Value c = s.call(fn::string_char_at, name, kSlotCharacter);
  if (kql::Eq(kql::Num(s.call(fn::string_length, c)), 0)) return kql::Value();
  return s.call(fn::real, c);
}

}  // namespace

Mark MarkOf(const kql::Self& s, const kql::Value& layer) {
  const kql::Value name = s.call(fn::layer_get_name, layer);
  Mark m;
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
  kql::Value last = kql::Real(-1);
  const kql::Value elements = s.call(fn::layer_get_all_elements, layer);
  const int count = kql::Int(s.call(fn::array_length, elements));
  for (int e = 0; e < count; ++e) {
    const kql::Value element = *elements[e];
    if (s.call(fn::layer_get_element_type, element) == kBackgroundElement) last = element;
  }
  return last;
}

}  // namespace background_layers
