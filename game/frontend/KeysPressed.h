// The front end's key tests: whether any key of a group went down in this step.
#pragma once

#include <initializer_list>

#include "game/GameApi.h"

namespace frontend {

// True when one of the keyboard keys (virtual key codes) was pressed in this step; the keys are
// tested in the order given and the test stops at the first one pressed.
bool AnyKeyPressed(const kql::Self& s, std::initializer_list<int> keys);

}  // namespace frontend
