/*
 * Tests groups of keyboard keys and gamepad-0 buttons for a press in this step, and builds the
 * front end's fixed skip-key group on that test.
 */
#include "KeysPressed.h"

namespace {
}

namespace frontend {

bool AnyKeyPressed(const kql::Self& s, std::initializer_list<int> keys, std::initializer_list<int> padButtons) {
  for (int key : keys)
    if (kql::Truth(s.call(fn::keyboard_check_pressed, key))) return true;
  for (int button : padButtons)
    if (kql::Truth(s.call(fn::gamepad_button_check_pressed, 0, button))) return true;
  // Empty lists, or no press, give false.
  return false;
}

bool SkipKeyPressed(const kql::Self& s) {
  using namespace pad;
  return AnyKeyPressed(s, {13, 90, 27, 88}, {kStart, kSelect, kFace1, kFace2});
}

}  // namespace frontend
