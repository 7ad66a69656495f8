// The menu press flags of the hub and the options screen: six one-step flags computed in the
// controller's Begin Step from the keyboard and gamepad 0, at most one of them set per step.
#pragma once

#include "game/GameApi.h"

namespace frontend {

inline const kql::Var upPressed("upPressed");
inline const kql::Var downPressed("downPressed");
inline const kql::Var rightPressed("rightPressed");
inline const kql::Var leftPressed("leftPressed");
inline const kql::Var confirmPressed("confirmPressed");
inline const kql::Var backPressed("backPressed");

// The six flags as the controller set them for this step.
struct MenuPresses {
  bool up, down, right, left, confirm, back;
};

// Sets the six flags of self false.
void ClearMenuPresses(const kql::Self& s);
// Clears the six flags of self, then sets the first of up, down, right, left, confirm and back
// whose keys or gamepad-0 buttons went down in this step; a held key does not repeat.
void SetMenuPresses(const kql::Self& s);

// The flags of self (target kSelf) or of the first instance of an object.
MenuPresses ReadMenuPresses(const kql::Self& s, int target = kql::kSelf);

}  // namespace frontend
