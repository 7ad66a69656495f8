// The front end's key tests: whether any key or gamepad button of a group went down in this step.
#pragma once

#include <initializer_list>

#include "game/GameApi.h"

namespace frontend {

// True when one of the keyboard keys (virtual key codes) or one of the buttons of gamepad 0 (the
// runner's button codes) was pressed in this step; the keys are tested first, each group in the
// order given, and the test stops at the first one pressed.
bool AnyKeyPressed(const kql::Self& s, std::initializer_list<int> keys, std::initializer_list<int> padButtons = {});

// The skip keys of the splash, credits and how-to-play screens: Enter, Z, Esc, X, then gamepad 0's
// start, select and face buttons 1 and 2.
bool SkipKeyPressed(const kql::Self& s);

// Gamepad 0's button codes the front end reads.
namespace pad {
constexpr int kFace1 = 32769, kFace2 = 32770, kSelect = 32777, kStart = 32778;
constexpr int kUp = 32781, kDown = 32782, kLeft = 32783, kRight = 32784;
}  // namespace pad

}  // namespace frontend
