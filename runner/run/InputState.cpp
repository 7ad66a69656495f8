// The runner's input state; see InputState.h.
#include "run/InputState.h"

#include <cstring>

#include "core/Error.h"

// The view's key tables, by key code; the platform's input update copies them into IO_KeyDown,
// IO_KeyPressed and IO_KeyReleased once per step.
uint8_t g_mac_keysDown[256];
uint8_t g_mac_keysDownEdge[256];
uint8_t g_mac_keysUpEdge[256];
int32_t g_mac_curkey = 0;
int32_t g_mac_lastkey = 0;
uint32_t g_mac_lastchar = 0;
// The extra entry stays zero: IO_String_Set stores at most kInputStringLength characters, so even
// a full text is followed by a zero.
uint32_t g_mac_IO_String[kInputStringLength + 1];
int32_t g_IO_String_Curr = 0;
int32_t g_DoMouseButton = 0;
int32_t g_MouseX = 0;
int32_t g_MouseY = 0;
uint8_t g_MouseWheelUp = 0;
uint8_t g_MouseWheelDown = 0;

bool IO_KeyDown[IO_KEY_COUNT];
bool IO_KeyPressed[IO_KEY_COUNT];
bool IO_KeyReleased[IO_KEY_COUNT];
bool _IO_AnySpecialKeysPressed = false, _IO_AnySpecialKeysReleased = false, _IO_AnySpecialKeysDown = false;
bool _IO_ButtonDown[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
bool _IO_ButtonPressed[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
bool _IO_ButtonReleased[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
bool _IO_WheelUp[IO_MOUSE_DEVICES];
bool _IO_WheelDown[IO_MOUSE_DEVICES];
int32_t _IO_CurrentButton[IO_MOUSE_DEVICES];
int32_t _IO_LastButton[IO_MOUSE_DEVICES];
int32_t g_MousePosX[IO_MOUSE_DEVICES];
int32_t g_MousePosY[IO_MOUSE_DEVICES];
int32_t _IO_CurrentKey = 0, _IO_LastKey = 0;
uint32_t _IO_LastChar = 0;
// The same size as g_mac_IO_String, which the memcpy in IO_String_Set relies on when it copies
// sizeof g_mac_IO_String bytes from here.
uint32_t _IO_InputString[1025];
int32_t g_ClickOnTap = 1;

namespace {

// The key map starts as the identity, before any start-up code runs.
struct KeyMap {
  int32_t map[IO_KEY_COUNT];
  KeyMap() { Clear(); }
  void Clear() {
    for (int k = 0; k < IO_KEY_COUNT; ++k) map[k] = k;
  }
} g_KeyMap;

bool ValidKey(int key) { return key >= 0 && key < IO_KEY_COUNT; }
bool ValidDevice(int device) { return device >= 0 && device < IO_MOUSE_DEVICES; }
// Buttons are numbered from 1 while the tables start at 0, so button 0 is rejected and button 5
// reads entry 4.
bool ValidButton(int button) { return button >= 1 && button <= IO_MOUSE_BUTTONS; }

// No range check here: IO_Clear passes device 0 and IO_Button_Clear_All checks the device first.
void ClearDeviceButtons(int device) {
  _IO_CurrentButton[device] = _IO_LastButton[device] = 0;
  for (int b = 0; b < IO_MOUSE_BUTTONS; ++b)
    _IO_ButtonDown[device][b] = _IO_ButtonPressed[device][b] = _IO_ButtonReleased[device][b] = false;
  _IO_WheelUp[device] = _IO_WheelDown[device] = false;
}

// Appends the UTF-8 form of a code point; returns the new end.
char* PutUtf8(char* out, uint32_t c) {
  // One to four bytes by the size of the code point; for example, 0xE9 gives 0xC0|3 = 0xC3, then
  // 0x80|0x29 = 0xA9. At most four bytes per character is what IO_String_Get's buffer is sized
  // for.
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Decodes one UTF-8 sequence (1 to 4 bytes by its lead byte, stopping at the terminator).
uint32_t TakeUtf8(const char*& p) {
  const unsigned char lead = static_cast<unsigned char>(*p++);
  // For example, lead 0xC3 has one extra byte and keeps 0xC3 & (0x3F >> 1) = 3; the next byte 0xA9
  // adds 0x29, giving (3 << 6) | 0x29 = 0xE9. A sequence cut short by the terminator yields the
  // bits read so far and leaves p on the '\0', which ends the caller's loop.
  const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 0; i < extra && *p != '\0'; ++i) c = (c << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
  return c;
}

}  // namespace

bool IO_AnySpecialKeysDown() { return _IO_AnySpecialKeysDown; }
bool IO_AnySpecialKeysPressed() { return _IO_AnySpecialKeysPressed; }
bool IO_AnySpecialKeysReleased() { return _IO_AnySpecialKeysReleased; }

// Out-of-range keys read as false instead of indexing past the tables.
bool IO_Key_Down(int key) { return ValidKey(key) && IO_KeyDown[key]; }
bool IO_Key_Pressed(int key) { return ValidKey(key) && IO_KeyPressed[key]; }
bool IO_Key_Released(int key) { return ValidKey(key) && IO_KeyReleased[key]; }
bool IO_Button_Down(int button, int device) {
  return ValidDevice(device) && ValidButton(button) && _IO_ButtonDown[device][button - 1];
}
bool IO_Button_Pressed(int button, int device) {
  return ValidDevice(device) && ValidButton(button) && _IO_ButtonPressed[device][button - 1];
}
bool IO_Button_Released(int button, int device) {
  return ValidDevice(device) && ValidButton(button) && _IO_ButtonReleased[device][button - 1];
}
bool IO_Wheel_Up(int device) { return ValidDevice(device) && _IO_WheelUp[device]; }
bool IO_Wheel_Down(int device) { return ValidDevice(device) && _IO_WheelDown[device]; }

// Empties the text on both the runner and the view side and resets the view's character count.
void IO_String_Clear() {
  std::memset(_IO_InputString, 0, sizeof _IO_InputString);
  std::memset(g_mac_IO_String, 0, sizeof g_mac_IO_String);
  g_IO_String_Curr = 0;
}

// Clears the current and last key and character on both sides, but the view's key tables
// (g_mac_keysDown and its edge tables) keep their state.
void IO_Key_Clear_All() {
  _IO_LastKey = _IO_CurrentKey = 0;
  _IO_LastChar = 0;
  g_mac_curkey = g_mac_lastkey = 0;
  g_mac_lastchar = 0;
  _IO_AnySpecialKeysPressed = _IO_AnySpecialKeysReleased = _IO_AnySpecialKeysDown = false;
  std::memset(IO_KeyDown, 0, sizeof IO_KeyDown);
  std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
  std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
}

namespace {
// An error forgets the keys and buttons held.
[[maybe_unused]] const bool g_inputClearSet = (g_ErrorHooks.ClearInput = IO_Clear, true);
}  // namespace

// Only device 0's buttons are cleared; the other devices keep theirs. This is also the function
// the error hooks call.
void IO_Clear() {
  IO_String_Clear();
  IO_Key_Clear_All();
  ClearDeviceButtons(0);
}

void IO_Button_Clear_All(int device) {
  if (ValidDevice(device)) ClearDeviceButtons(device);
}

void IO_Key_Clear(int key) {
  if (!ValidKey(key)) return;
  IO_KeyDown[key] = IO_KeyPressed[key] = IO_KeyReleased[key] = false;
}

void IO_Button_Clear(int button, int device) {
  if (!ValidDevice(device) || !ValidButton(button)) return;
  _IO_ButtonDown[device][button - 1] = _IO_ButtonPressed[device][button - 1] = false;
  _IO_ButtonReleased[device][button - 1] = false;
}

int IO_Button_Current_Get(int device) { return ValidDevice(device) ? _IO_CurrentButton[device] : 0; }
int IO_Button_Last_Get(int device) { return ValidDevice(device) ? _IO_LastButton[device] : 0; }
void IO_Button_Current_Set(int button, int device) {
  if (ValidDevice(device) && ValidButton(button)) _IO_CurrentButton[device] = button;
}
void IO_Button_Last_Set(int button, int device) {
  if (ValidDevice(device) && ValidButton(button)) _IO_LastButton[device] = button;
}

int IO_Key_Current_Get() { return _IO_CurrentKey; }
int IO_Key_Last_Get() { return _IO_LastKey; }
void IO_Key_Current_Set(int key) {
  if (ValidKey(key)) _IO_CurrentKey = key;
}
void IO_Key_Last_Set(int key) {
  _IO_LastKey = g_mac_lastkey = key;
  g_mac_curkey = 0;
}

int IO_Char_Last_Get() { return static_cast<int>(_IO_LastChar); }
void IO_Char_Last_Set(char c) {
  // The cast through signed char sign-extends: a char holding 0xE9 is stored as 0xFFFFFFE9, and
  // IO_Char_Last_Get then returns -23.
  _IO_LastChar = g_mac_lastchar = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
}

const char* IO_String_Get() {
  // Four bytes per character plus the terminator covers the longest output; each call overwrites
  // the previous result. The loop stops at the first zero entry or after 1024 characters.
  static char text[kInputStringLength * 4 + 1];
  char* out = text;
  for (int i = 0; i < kInputStringLength && _IO_InputString[i] != 0; ++i) out = PutUtf8(out, _IO_InputString[i]);
  *out = '\0';
  return text;
}

void IO_String_Set(const char* text) {
  std::memset(_IO_InputString, 0, sizeof _IO_InputString);
  int length = 0;
  // Each TakeUtf8 call takes one character, so "héllo" (six bytes) stores five entries and sets
  // g_IO_String_Curr to 5. Characters past 1024 are dropped.
  if (text != nullptr)
    while (*text != '\0' && length < kInputStringLength) _IO_InputString[length++] = TakeUtf8(text);
  g_IO_String_Curr = length;
  // The copy comes after the memset and the fill, so the view receives the same text, including
  // its trailing zeros.
  std::memcpy(g_mac_IO_String, _IO_InputString, sizeof g_mac_IO_String);
}

// For example, IO_Keymap_Get(300) returns 300, and IO_Keymap_Set ignores such keys.
int IO_Keymap_Get(int key) { return ValidKey(key) ? g_KeyMap.map[key] : key; }
void IO_Keymap_Set(int key, int value) {
  if (ValidKey(key)) g_KeyMap.map[key] = value;
}
void IO_Keymap_Clear() { g_KeyMap.Clear(); }
