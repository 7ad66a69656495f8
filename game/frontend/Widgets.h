// What the three widgets share: the label's settings, which the button and the text box inherit,
// and the built-ins they draw with. Records are inline so that each binds once (GameApi.h).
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

namespace fn {
inline const kql::Builtin draw_set_valign("draw_set_valign");
inline const kql::Builtin draw_set_halign("draw_set_halign");
inline const kql::Builtin draw_set_font("draw_set_font");
inline const kql::Builtin draw_set_colour("draw_set_colour");
inline const kql::Builtin draw_text("draw_text");
inline const kql::Builtin draw_text_ext("draw_text_ext");
inline const kql::Builtin draw_self("draw_self");
}  // namespace fn

}  // namespace widgets
