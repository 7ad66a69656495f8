// The per-step input update and the input's start-up and shut-down; see Input.h.
#include "platform/Input.h"

#include <cstring>

#include "data/IniFile.h"
#include "platform/GamepadBackend.h"
#include "platform/InputCapture.h"
#include "platform/InputRecord.h"
#include "platform/InputSink.h"
#include "platform/VirtualKeys.h"
#include "run/CommandLine.h"

namespace {

// Button bits seen at the previous IO_UpdateM; XOR with the current bits gives the buttons that
// changed since then, and those changes become this step's pressed or released edges.
int32_t g_DoMouseButton_Last = 0;

}  // namespace

void IO_Init() {
  std::memset(g_InputEvents, 0, sizeof g_InputEvents);
  IO_String_Clear();
  _IO_LastKey = _IO_CurrentKey = 0;
  _IO_LastChar = 0;
  _IO_AnySpecialKeysPressed = _IO_AnySpecialKeysReleased = _IO_AnySpecialKeysDown = false;
  g_mac_curkey = g_mac_lastkey = 0;
  std::memset(IO_KeyDown, 0, sizeof IO_KeyDown);
  std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
  std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
  IO_Button_Clear_All(0);
  IO_Keymap_Clear();
  IO_RecordFile_Open();
  VirtualKeys_Create();
}

void IO_Setup(IniFile* ini) {
  // A missing CLICK_ON_TAP entry reads as 0; a null ini leaves g_ClickOnTap as it was.
  if (ini != nullptr) g_ClickOnTap = ini->ReadInt("IPAD_OPTIONS", "CLICK_ON_TAP", 0);
}

void IO_Quit() {
  GamepadQuitM();
  IO_RecordFile_Close();
  VirtualKeys_Free();
}

void IO_UpdateM() {
  g_MousePosX[0] = g_MouseX;
  g_MousePosY[0] = g_MouseY;
  _IO_LastButton[0] = _IO_CurrentButton[0];
  // Example: last bits 0b001, now 0b011, so changed is 0b010: button 2 gets a pressed edge, while
  // button 1 stays down with no edge.
  const int32_t bits = g_DoMouseButton, changed = bits ^ g_DoMouseButton_Last;
  int current = 0;
  for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) {
    const int32_t bit = 1 << (b - 1);
    const bool down = (bits & bit) != 0;
    _IO_ButtonDown[0][b - 1] = down;
    if (changed & bit) (down ? _IO_ButtonPressed : _IO_ButtonReleased)[0][b - 1] = true;
    // The loop ascends, so current ends as the highest-numbered button held: with buttons 1 and 3
    // down it is 3, and 0 when none is.
    if (down) current = b;
  }
  _IO_CurrentButton[0] = current;
  // Both turns since the last step read as up only.
  _IO_WheelUp[0] = g_MouseWheelUp != 0;
  _IO_WheelDown[0] = g_MouseWheelDown != 0 && g_MouseWheelUp == 0;
  // Cleared once copied, so a wheel turn shows in one step only.
  g_MouseWheelUp = g_MouseWheelDown = 0;
  std::memcpy(_IO_InputString, g_mac_IO_String, sizeof _IO_InputString);
  _IO_LastChar = g_mac_lastchar;
  g_DoMouseButton_Last = bits;
  _IO_CurrentKey = g_mac_curkey;
  _IO_LastKey = g_mac_lastkey;
  for (int k = 0; k < IO_KEY_COUNT; ++k) {
    IO_KeyDown[k] = g_mac_keysDown[k] != 0;
    IO_KeyPressed[k] = g_mac_keysDownEdge[k] != 0;
    IO_KeyReleased[k] = g_mac_keysUpEdge[k] != 0;
  }
  // Only the edge tables are cleared after the copy, so each capture edge reaches exactly one step
  // while held keys stay down.
  std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
  std::memset(g_mac_keysUpEdge, 0, sizeof g_mac_keysUpEdge);
}

void IO_Update() {
  IO_UpdateM();
  GamepadUpdateM();
  ProcessVirtualKeys();
  g_pInputSink->Update();
}

void IO_Start_Step() {
  // Edges are cleared before either branch, so they read false in any step that sets none, such as
  // playback past the file's last whole record.
  std::memset(IO_KeyPressed, 0, sizeof IO_KeyPressed);
  std::memset(IO_KeyReleased, 0, sizeof IO_KeyReleased);
  std::memset(_IO_ButtonPressed, 0, sizeof _IO_ButtonPressed);
  std::memset(_IO_ButtonReleased, 0, sizeof _IO_ButtonReleased);
  std::memset(_IO_WheelUp, 0, sizeof _IO_WheelUp);
  std::memset(_IO_WheelDown, 0, sizeof _IO_WheelDown);
  if (g_IO_Playback) {
    IO_Playback_Update();
  } else {
    IO_Update();
  }
  // This writes what the step ended with, live or replayed; IO_RecordFile_Open turns g_IO_Record
  // off under playback.
  if (g_IO_Record) IO_Record();
}

