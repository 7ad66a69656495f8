#include "MenuPresses.h"

#include "KeysPressed.h"

namespace frontend {

namespace {

bool Flag(const kql::Self& s, int target, const kql::Var& v) { return kql::Truth(s.get(target, v)); }

// The flag of the first row whose keys or buttons went down: arrows and WASD, Enter and Z, Esc and
// X; the pad's d-pad, face 1 and start, face 2 and select. Null when none did.
const kql::Var* FirstPressed(const kql::Self& s) {
  using namespace pad;
  if (AnyKeyPressed(s, {38, 87}, {kUp})) return &upPressed;
  if (AnyKeyPressed(s, {40, 83}, {kDown})) return &downPressed;
  if (AnyKeyPressed(s, {39, 68}, {kRight})) return &rightPressed;
  if (AnyKeyPressed(s, {37, 65}, {kLeft})) return &leftPressed;
  if (AnyKeyPressed(s, {13, 90}, {kFace1, kStart})) return &confirmPressed;
  if (AnyKeyPressed(s, {27, 88}, {kFace2, kSelect})) return &backPressed;
  return nullptr;
}

}  // namespace

void ClearMenuPresses(const kql::Self& s) {
  for (const kql::Var* v : {&upPressed, &downPressed, &rightPressed, &leftPressed, &confirmPressed, &backPressed})
    s.set(*v, kql::Bool(false));
}

void SetMenuPresses(const kql::Self& s) {
  ClearMenuPresses(s);
  if (const kql::Var* pressed = FirstPressed(s)) s.set(*pressed, kql::Bool(true));
}

MenuPresses ReadMenuPresses(const kql::Self& s, int target) {
  return {Flag(s, target, upPressed),   Flag(s, target, downPressed),    Flag(s, target, rightPressed),
          Flag(s, target, leftPressed), Flag(s, target, confirmPressed), Flag(s, target, backPressed)};
}

}  // namespace frontend
