// Input state; see Input.h.
#include "platform/Input.h"

#include <cstring>

#include "core/Error.h"

bool IO_KeyDown[IO_KEY_COUNT];
bool IO_KeyPressed[IO_KEY_COUNT];
bool IO_KeyReleased[IO_KEY_COUNT];

namespace {

struct ButtonState {
  bool down, pressed, released;
};
ButtonState g_buttons[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
bool g_wheelUp[IO_MOUSE_DEVICES];
bool g_wheelDown[IO_MOUSE_DEVICES];
int g_buttonCurrent[IO_MOUSE_DEVICES];
int g_buttonLast[IO_MOUSE_DEVICES];
int g_keyCurrent = 0;
int g_keyLast = 0;
int g_charLast = 0;
constexpr int kMaxTypedBytes = 1024 * 4;
char g_typed[kMaxTypedBytes + 1];

ButtonState* Button(int button, int device) {
  if (device < 0 || device >= IO_MOUSE_DEVICES || button < 1 || button > IO_MOUSE_BUTTONS) return nullptr;
  return &g_buttons[device][button - 1];
}

bool AnyOf(const bool* table) {
  for (int key = 0; key < 8; ++key)
    if (table[key]) return true;
  return false;
}

bool ValidDevice(int device) { return device >= 0 && device < IO_MOUSE_DEVICES; }

}  // namespace

bool IO_AnySpecialKeysDown() { return AnyOf(IO_KeyDown); }
bool IO_AnySpecialKeysPressed() { return AnyOf(IO_KeyPressed); }
bool IO_AnySpecialKeysReleased() { return AnyOf(IO_KeyReleased); }

bool IO_Button_Down(int button, int device) {
  ButtonState* b = Button(button, device);
  return b != nullptr && b->down;
}
bool IO_Button_Pressed(int button, int device) {
  ButtonState* b = Button(button, device);
  return b != nullptr && b->pressed;
}
bool IO_Button_Released(int button, int device) {
  ButtonState* b = Button(button, device);
  return b != nullptr && b->released;
}
bool IO_Wheel_Up(int device) { return ValidDevice(device) && g_wheelUp[device]; }
bool IO_Wheel_Down(int device) { return ValidDevice(device) && g_wheelDown[device]; }

void IO_Button_SetState(int button, int device, bool down, bool pressed, bool released) {
  ButtonState* b = Button(button, device);
  if (b != nullptr) *b = ButtonState{down, pressed, released};
}

void IO_Wheel_Set(int device, bool up, bool down) {
  if (!ValidDevice(device)) return;
  g_wheelUp[device] = up;
  g_wheelDown[device] = down;
}

void IO_Start_Step() {
  std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
  std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
  for (auto& device : g_buttons)
    for (ButtonState& b : device) b.pressed = b.released = false;
  std::memset(g_wheelUp, 0, sizeof g_wheelUp);
  std::memset(g_wheelDown, 0, sizeof g_wheelDown);
}

namespace {
// An error forgets the keys and buttons held.
[[maybe_unused]] const bool g_inputClearSet = (g_ErrorHooks.ClearInput = IO_Clear, true);
}  // namespace

void IO_Clear() {
  std::memset(IO_KeyDown, 0, sizeof IO_KeyDown);
  std::memset(g_buttons, 0, sizeof g_buttons);
  IO_Start_Step();
  g_keyCurrent = g_keyLast = g_charLast = 0;
  g_typed[0] = '\0';
}

int IO_Button_Current_Get(int device) { return ValidDevice(device) ? g_buttonCurrent[device] : 0; }
int IO_Button_Last_Get(int device) { return ValidDevice(device) ? g_buttonLast[device] : 0; }
void IO_Button_Current_Set(int button, int device) {
  if (ValidDevice(device) && button >= 1 && button <= IO_MOUSE_BUTTONS) g_buttonCurrent[device] = button;
}
void IO_Button_Last_Set(int button, int device) {
  if (ValidDevice(device) && button >= 1 && button <= IO_MOUSE_BUTTONS) g_buttonLast[device] = button;
}

int IO_Key_Current_Get() { return g_keyCurrent; }
int IO_Key_Last_Get() { return g_keyLast; }
void IO_Key_Current_Set(int key) {
  if (key >= 0 && key < IO_KEY_COUNT) g_keyCurrent = key;
}
void IO_Key_Last_Set(int key) { g_keyLast = key; }

int IO_Char_Last_Get() { return g_charLast; }
void IO_Char_Last_Set(char c) { g_charLast = static_cast<unsigned char>(c); }

const char* IO_String_Get() { return g_typed; }

void IO_String_Set(const char* text) {
  if (text == nullptr) text = "";
  // At most 1024 characters, cut at a character boundary (lead-byte rule).
  size_t at = 0;
  for (int chars = 0; text[at] != '\0' && chars < 1024; ++chars) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t len = lead < 0x80 ? 1 : (lead >= 0xF0 && lead <= 0xF7) ? 4 : (lead & 0x20) ? 3 : 2;
    for (size_t i = 1; i < len; ++i)
      if (text[at + i] == '\0') len = i;
    at += len;
  }
  std::memcpy(g_typed, text, at);
  g_typed[at] = '\0';
}
