// The menu rooms' scrolling background; see MenuBackground.h.
#include "MenuBackground.h"

// The scale and stretch go to the element id looked up on the layer, while the two speeds are set
// through the layer's name itself.
void StartMenuRoom(const kql::Self& s) {
  const kql::Value b = s.call(fn::layer_background_get_id, "Background");
  s.call(fn::layer_background_xscale, b, 64);
  s.call(fn::layer_background_yscale, b, 64);
  s.call(fn::layer_background_stretch, b, kql::Bool(false));
  s.call(fn::layer_vspeed, "Background", -0.25);
  s.call(fn::layer_hspeed, "Background", -0.5);
  s.script(kql_Script_PlayMusic, snd::musHub, kql::Bool(true));
}
