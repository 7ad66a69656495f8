// The view's input capture; see InputCapture.h.
#include "platform/InputCapture.h"

#include <cstring>

#include "draw/Window.h"
#include "platform/GLContext.h"
#include "platform/Input.h"
#include "render/ViewPresent.h"

SInputEvent g_InputEvents[kInputEventCount];

namespace {

bool g_bNewMouseDown = false;
// The last key-down was a repeat or found its key already down: its text is not typed.
bool g_dropNextText = false;

constexpr int kShift = 16, kControl = 17, kOption = 18;

// The generic key of a modifier side, 0 for other keys.
int GenericOf(int key) {
  if (key == 160 || key == 161) return kShift;
  if (key == 162 || key == 163) return kControl;
  if (key == 164 || key == 165) return kOption;
  return 0;
}

bool IsModifier(int key) { return GenericOf(key) != 0 || key == 91 || key == 92; }

// Presses a key: current and last key, the down edge when it was up. True when it was up.
bool Press(int key) {
  g_mac_lastkey = g_mac_curkey = key;
  const bool wasUp = g_mac_keysDown[key] == 0;
  if (wasUp) g_mac_keysDownEdge[key] = 1;
  g_mac_keysDown[key] = 1;
  return wasUp;
}

// Releases a key that is down: the up edge, and no current key when it was this one.
void ReleaseIfDown(int key) {
  if (g_mac_keysDown[key] == 0) return;
  g_mac_keysUpEdge[key] = 1;
  g_mac_keysDown[key] = 0;
  if (g_mac_curkey == key) g_mac_curkey = 0;
}

// The key under the game's key map; -1 outside the tables.
int Mapped(int key) {
  const int k = IO_Keymap_Get(key);
  return k >= 0 && k < 256 ? k : -1;
}

}  // namespace

void Capture_KeyDown(int key, bool repeat, int control) {
  const int k = Mapped(key);
  if (k < 0) return;
  if (IsModifier(key)) {
    // Modifiers change no text; their generic key is down while either side is.
    if (const int generic = GenericOf(key)) Press(generic);
    Press(k);
    return;
  }
  const bool fresh = Press(k) && !repeat;
  g_dropNextText = !fresh;
  if (fresh && control >= 0) appendToIOString(static_cast<uint32_t>(control));
}

void Capture_KeyUp(int key) {
  const int k = Mapped(key);
  if (k < 0) return;
  if (IsModifier(key)) {
    ReleaseIfDown(k);
    const int generic = GenericOf(key);
    const int other = key ^ 1;  // the other side: 160/161, 162/163, 164/165
    if (generic != 0 && Mapped(other) >= 0 && g_mac_keysDown[Mapped(other)] == 0) ReleaseIfDown(generic);
    return;
  }
  g_mac_keysUpEdge[k] = 1;
  g_mac_keysDown[k] = 0;
  if (g_mac_curkey == k) g_mac_curkey = 0;
}

void Capture_Text(uint32_t character) {
  if (g_dropNextText) return;
  appendToIOString(character);
}

void Capture_MouseMove(int x, int y) {
  int w = 0, h = 0;
  Platform_GetClientSize(&w, &h);
  if (w > 0 && h > 0) {
    g_MouseX = static_cast<int32_t>(static_cast<double>(x) * g_DeviceWidth / w);
    g_MouseY = static_cast<int32_t>(static_cast<double>(static_cast<float>(g_DeviceHeight) * static_cast<float>(y)) / h);
  }
  g_WindowClientX = g_WindowClientY = 0;
}

void Capture_MouseButton(int button, bool down) {
  if (button < 1 || button > 5) return;
  const int32_t bit = 1 << (button - 1);
  if (down) {
    g_DoMouseButton |= bit;
    g_bNewMouseDown = true;
  } else {
    g_DoMouseButton &= ~bit;
    g_bNewMouseDown = false;
  }
}

void Capture_Wheel(int direction) {
  if (direction > 0) g_MouseWheelUp = 1;
  if (direction < 0) g_MouseWheelDown = 1;
}

void appendToIOString(uint32_t c) {
  if (c < 32 || c > 255) {
    g_mac_lastchar = 0;
    return;
  }
  g_mac_lastchar = c;
  if (g_IO_String_Curr >= kInputStringLength - 1) {
    const uint32_t last = g_IO_String_Curr > 0 ? g_mac_IO_String[g_IO_String_Curr - 1] : 0;
    std::memset(g_mac_IO_String, 0, sizeof g_mac_IO_String);
    g_mac_IO_String[0] = last;
    g_IO_String_Curr = 1;
  }
  if (c == 127) {
    // Only the delete character deletes, and only from a text that has one.
    if (g_IO_String_Curr > 0) --g_IO_String_Curr;
  } else {
    g_mac_IO_String[g_IO_String_Curr++] = c;
  }
  g_mac_IO_String[g_IO_String_Curr] = 0;
}

void FakeKeyDown(int key) {
  const int k = Mapped(key);
  if (k >= 0) Press(k);
}

void FakeKeyUp(int key) {
  const int k = Mapped(key);
  if (k < 0) return;
  g_mac_keysUpEdge[k] = 1;
  g_mac_keysDown[k] = 0;
}

void clearKeys() {
  std::memset(g_mac_keysDown, 0, sizeof g_mac_keysDown);
  std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
  std::memset(g_mac_keysUpEdge, 0, sizeof g_mac_keysUpEdge);
}

void updateEvents() {
  SInputEvent& e = g_InputEvents[0];
  e.kind = g_DoMouseButton == 0 ? 0 : static_cast<int32_t>(g_bNewMouseDown ? 0x80000003u : 0x80000002u);
  e.x = g_MouseX;
  e.y = g_MouseY;
  g_bNewMouseDown = false;
}
