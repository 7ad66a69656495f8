// The runner's input state: the view's capture (key tables with their edges, the current and last
// key, the typed text, the mouse position, button bits and wheel flags, as the window's events leave
// them) and the state of this step that game code and the event stages read (keyboard, mouse
// buttons, wheel, text), with its accessors, the clearing and the key map.
//
// The platform fills it: the view records events into the capture at any time in a frame
// (platform/InputCapture.h), and once per step the platform's input update (platform/Input.h)
// clears the one-step edges and copies the capture, the gamepads, the virtual keys and the
// recorder's frame into the step's state. The setters here write the runner side and, where the
// view keeps the same value (current and last key, last character, typed text), the capture too.
// Keys are 0 to 255, mouse devices 0 to 9 (device 0 is the mouse), buttons 1 to 5; out-of-range
// arguments read as false or 0 and are ignored by setters. Main thread.
#pragma once

#include <cstdint>

// ---- The view's capture ---------------------------------------------------------------------

constexpr int kInputStringLength = 1024;  // characters of the typed text

extern uint8_t g_mac_keysDown[256];
extern uint8_t g_mac_keysDownEdge[256];
extern uint8_t g_mac_keysUpEdge[256];
extern int32_t g_mac_curkey;
extern int32_t g_mac_lastkey;
extern uint32_t g_mac_lastchar;
extern uint32_t g_mac_IO_String[kInputStringLength + 1];
extern int32_t g_IO_String_Curr;
extern int32_t g_DoMouseButton;   // bit b-1 while button b is down
extern int32_t g_MouseX;          // pointer in drawable pixels, origin top left
extern int32_t g_MouseY;
extern uint8_t g_MouseWheelUp;
extern uint8_t g_MouseWheelDown;

// ---- The step's state ----------------------------------------------------------------------

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_BUTTONS = 5;   // buttons 1 to 5
constexpr int IO_MOUSE_DEVICES = 10;

// Key state of this step, by key code (0 or 1).
extern bool IO_KeyDown[IO_KEY_COUNT];
extern bool IO_KeyPressed[IO_KEY_COUNT];
extern bool IO_KeyReleased[IO_KEY_COUNT];
// The any-special-key flags read by the keyboard stage; only input playback writes them.
extern bool _IO_AnySpecialKeysPressed, _IO_AnySpecialKeysReleased, _IO_AnySpecialKeysDown;
bool IO_AnySpecialKeysDown();
bool IO_AnySpecialKeysPressed();
bool IO_AnySpecialKeysReleased();

// Mouse state per device, entry [device][button - 1].
extern bool _IO_ButtonDown[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
extern bool _IO_ButtonPressed[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
extern bool _IO_ButtonReleased[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
extern bool _IO_WheelUp[IO_MOUSE_DEVICES];
extern bool _IO_WheelDown[IO_MOUSE_DEVICES];
extern int32_t _IO_CurrentButton[IO_MOUSE_DEVICES];
extern int32_t _IO_LastButton[IO_MOUSE_DEVICES];
// Raw pointer position of each device in window pixels.
extern int32_t g_MousePosX[IO_MOUSE_DEVICES];
extern int32_t g_MousePosY[IO_MOUSE_DEVICES];
extern int32_t _IO_CurrentKey, _IO_LastKey;
extern uint32_t _IO_LastChar;
extern uint32_t _IO_InputString[1025];
extern int32_t g_ClickOnTap;  // options "IPAD_OPTIONS"/"CLICK_ON_TAP" (1 at start)

bool IO_Key_Down(int key);
bool IO_Key_Pressed(int key);
bool IO_Key_Released(int key);
bool IO_Button_Down(int button, int device);
bool IO_Button_Pressed(int button, int device);
bool IO_Button_Released(int button, int device);
bool IO_Wheel_Up(int device);
bool IO_Wheel_Down(int device);

// Clearing.
void IO_Clear();
void IO_Key_Clear_All();
void IO_Button_Clear_All(int device);
void IO_String_Clear();
void IO_Key_Clear(int key);
void IO_Button_Clear(int button, int device);

// Current and last button of a device (0 for other devices); setters store buttons 1-5 only.
int IO_Button_Current_Get(int device);
int IO_Button_Last_Get(int device);
void IO_Button_Current_Set(int button, int device);
void IO_Button_Last_Set(int button, int device);
// keyboard_key (the setter takes 0-255, the runner side only) and keyboard_lastkey (the setter
// stores any value on both sides and leaves the view without a current key).
int IO_Key_Current_Get();
int IO_Key_Last_Get();
void IO_Key_Current_Set(int key);
void IO_Key_Last_Set(int key);
// keyboard_lastchar; the setter stores a char sign-extended, on both sides.
int IO_Char_Last_Get();
void IO_Char_Last_Set(char c);
// keyboard_string as UTF-8 (valid until the next call); the setter keeps at most 1024 characters
// (null: empty) and copies them to the view.
const char* IO_String_Get();
void IO_String_Set(const char* text);

// The key map: entry for 0-255, any other key returned unchanged; identity after Clear.
int IO_Keymap_Get(int key);
void IO_Keymap_Set(int key, int value);
void IO_Keymap_Clear();
