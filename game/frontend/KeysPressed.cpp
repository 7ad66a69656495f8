#include "KeysPressed.h"

namespace {
const kql::Builtin keyboard_check_pressed("keyboard_check_pressed");
}

namespace frontend {

bool AnyKeyPressed(const kql::Self& s, std::initializer_list<int> keys) {
  for (int key : keys)
    if (kql::Truth(s.call(keyboard_check_pressed, key))) return true;
  return false;
}

}  // namespace frontend
