// The layers that carry the legacy background slots: their names, how a layer's name says which
// slot it carries, and the element triple the background scripts pass around. The layers are the
// whole state: every script finds them again by name.
#pragma once

#include "game/GameApi.h"

namespace background_layers {

constexpr int kSlots = 8;  // slots 0 to 7
constexpr const char* kForegroundPrefix = "Compatibility_Foreground_";
constexpr const char* kBackgroundPrefix = "Compatibility_Background_";
constexpr const char* kColourName = "Compatibility_Colour";

enum class Kind { kOther, kForeground, kBackground, kColour };

// What a layer's name makes of it. A slot layer's slot is the one character after its prefix read
// as a number (so "..._12" is slot 1); undefined when nothing follows the prefix.
struct Mark {
  Kind kind = Kind::kOther;
  kql::Value slot;
};
Mark MarkOf(const kql::Self& s, const kql::Value& layer);

// The last background element of the layer, or -1 when it holds none.
kql::Value LastBackgroundElement(const kql::Self& s, const kql::Value& layer);

// The slot a script was given (0 to 7, compared within the tolerance), or -1 for any other value.
inline int SlotOf(const kql::Value& v) { return kql::CaseOf(v, kSlots); }

}  // namespace background_layers
