// Keyboard and mouse state as the rest of the runner sees it: the key and button arrays of the
// current step (down, pressed this step, released this step), the wheel, the last key, character
// and button, and the typed text.
//
// No input is gathered yet (the platform shell's event pump arrives with its own unit): the tables
// stay empty unless runner code or a test writes them. IO_Start_Step clears the edges of the last
// step. Main thread only.
#pragma once

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_BUTTONS = 5;   // buttons 1 to 5
constexpr int IO_MOUSE_DEVICES = 10;

// Key state of this step, by key code.
extern bool IO_KeyDown[IO_KEY_COUNT];
extern bool IO_KeyPressed[IO_KEY_COUNT];
extern bool IO_KeyReleased[IO_KEY_COUNT];
// Whether any of the special keys (codes below 8) is down / was pressed / was released.
bool IO_AnySpecialKeysDown();
bool IO_AnySpecialKeysPressed();
bool IO_AnySpecialKeysReleased();

// Mouse state of this step; buttons 1 to 5, devices 0 to 9 (anything else answers false).
bool IO_Button_Down(int button, int device);
bool IO_Button_Pressed(int button, int device);
bool IO_Button_Released(int button, int device);
bool IO_Wheel_Up(int device);
bool IO_Wheel_Down(int device);
// Writes the state a platform event pump (or a test) reports.
void IO_Button_SetState(int button, int device, bool down, bool pressed, bool released);
void IO_Wheel_Set(int device, bool up, bool down);

// Per-step update: the pressed and released edges and the wheel of the previous step are cleared.
void IO_Start_Step();
// Clears all pending keyboard and mouse state.
void IO_Clear();

// The button held now / last pressed on a device (0 for other devices); the setters store only for
// devices 0 to 9 and buttons 1 to 5.
int IO_Button_Current_Get(int device);
int IO_Button_Last_Get(int device);
void IO_Button_Current_Set(int button, int device);
void IO_Button_Last_Set(int button, int device);
// The key held now (setter: 0 to 255 only) and the last key.
int IO_Key_Current_Get();
int IO_Key_Last_Get();
void IO_Key_Current_Set(int key);
void IO_Key_Last_Set(int key);
// The last typed character (a code point); the setter stores one byte.
int IO_Char_Last_Get();
void IO_Char_Last_Set(char c);
// The typed text (UTF-8, in a static buffer); the setter keeps at most 1024 characters (null: empty).
const char* IO_String_Get();
void IO_String_Set(const char* text);
