// The view's capture of keyboard and mouse input: the window events, as they arrive at any time in
// a frame, are recorded here into the capture state of run/InputState.h (key tables with their
// edges, the current and last key, the typed text, the mouse position in drawable pixels, button
// bits and wheel flags). No game event is raised here: once per step the runner's input update
// copies this state (Input.h) and clears the edges. Keys are recorded under the game's key map as
// it stands when the event arrives. Main thread only.
#pragma once

#include <cstdint>

#include "run/InputState.h"

// One raw pointer event: kind (negative while pending), position and two words not read here.
struct SInputEvent {
  int32_t kind, x, y, reserved0, reserved1;
};
constexpr int kInputEventCount = 128;
extern SInputEvent g_InputEvents[kInputEventCount];

// Key events. control: the control character the key types (-1 when its text follows as a
// character event). Modifier sides (160 to 165) also hold their generic key (16 to 18) while
// either side is down; 91 and 92 have none. Keys outside 0 to 255 after the key map are ignored.
void Capture_KeyDown(int key, bool repeat, int control);
void Capture_KeyUp(int key);
// A typed character; dropped when it belongs to a key-down the system repeated.
void Capture_Text(uint32_t character);
// Pointer position in window points, and buttons 1 to 5 (left, right, middle, side buttons).
void Capture_MouseMove(int x, int y);
void Capture_MouseButton(int button, bool down);
// +1 up, -1 down.
void Capture_Wheel(int direction);

// The text rule: appends a character to the typed text (127 deletes the last one).
void appendToIOString(uint32_t character);
// Presses or releases a key without a system event (the key simulation built-ins).
void FakeKeyDown(int key);
void FakeKeyUp(int key);
// Zeroes the three key tables.
void clearKeys();
// The per-tick hand-over: raw pointer event 0 takes the mouse (kind 0x80000003 in the tick of a
// new press, 0x80000002 while a button is held, 0 when none is).
void updateEvents();
