// What the three widgets share: the label's settings, which the button and the text box inherit;
// the built-ins they draw with are the shared fn:: records. Records are inline so that each binds
// once (GameApi.h).
#pragma once

#include "game/GameApi.h"

namespace widgets {

inline const kql::Var text("text");
inline const kql::Var fontNo("font");
inline const kql::Var color("color");
inline const kql::Var halign("halign");
inline const kql::Var valign("valign");
inline const kql::Var x("x");
inline const kql::Var y("y");

}  // namespace widgets
