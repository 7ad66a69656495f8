#include "KeysPressed.h"

namespace {
}

namespace frontend {

bool AnyKeyPressed(const kql::Self& s, std::initializer_list<int> keys, std::initializer_list<int> padButtons) {
  for (int key : keys)
    if (kql::Truth(s.call(fn::keyboard_check_pressed, key))) return true;
  for (int button : padButtons)
    if (kql::Truth(s.call(fn::gamepad_button_check_pressed, 0, button))) return true;
  return false;
}

}  // namespace frontend
