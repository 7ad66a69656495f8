// The menu rooms' scrolling background; see MenuBackground.h.
#include "MenuBackground.h"

namespace {

const kql::Builtin layer_background_get_id("layer_background_get_id");
const kql::Builtin layer_background_xscale("layer_background_xscale");
const kql::Builtin layer_background_yscale("layer_background_yscale");
const kql::Builtin layer_background_stretch("layer_background_stretch");
const kql::Builtin layer_vspeed("layer_vspeed");
const kql::Builtin layer_hspeed("layer_hspeed");

}  // namespace

void StartMenuRoom(const kql::Self& s) {
  const kql::Value b = s.call(layer_background_get_id, "Background");
  s.call(layer_background_xscale, b, 64);
  s.call(layer_background_yscale, b, 64);
  s.call(layer_background_stretch, b, kql::Bool(false));
  s.call(layer_vspeed, "Background", -0.25);
  s.call(layer_hspeed, "Background", -0.5);
  s.script(kql_Script_PlayMusic, snd::musHub, kql::Bool(true));
}
