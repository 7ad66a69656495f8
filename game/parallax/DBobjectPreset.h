// The settings the parallax background's set-up starts from: by default the object's built-in
// preset (advanced mode, eight weighted layers of 250 stars); a different preset changes the mode,
// the simple layers' parallax spread and order, the random alpha switch or the advanced layers'
// weights and star count.
#pragma once

#include <vector>

#include "game/GameApi.h"

namespace parallax {

struct Preset {
  bool useAdvancedMode = true;
  double strength = 40;
  double fieldspeed = 100;
  bool invertPf = false;
  bool randomalpha = false;
  std::vector<double> weights = {0.05, 0.5, 0.05, 5, 1, 1, 1, 1};  // one advanced layer each
  double advancedStars = 250;
};

// The whole set-up of one instance (self) from the preset; the Create event runs it with the
// built-in preset for every instance of the object.
void SetUp(const kql::Self& s, const Preset& preset);

}  // namespace parallax
