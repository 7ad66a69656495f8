// The platform family's queries: virtual keys, pointer devices (buttons, room, raw and GUI
// positions), tilt and keypad, DPI, the GUI size, the application surface and the operating system
// (information map, configuration, language, region, permissions, pause, focus, network, power,
// orientation, timer, platform and device). Registered by InitZuvaFunctions (Zuva_Functions.cpp).
#include <cmath>
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Timing.h"
#include "data/DS_Helpers.h"
#include "draw/Surface.h"
#include "draw/WindowView.h"
#include "platform/Function_Interaction.h"
#include "platform/Input.h"
#include "platform/PlatformBackends.h"
#include "platform/PlatformServices.h"
#include "platform/VirtualKeys.h"
#include "platform/Zuva_Functions.h"
#include "platform/Zuva_Handlers.h"
#include "draw/GuiView.h"
#include "room/RoomDraw.h"
#include "room/RoomGui.h"
#include "run/Header.h"
#include "run/PlatformOptions.h"

namespace {

// Nothing on this platform reports tilt or opens a keypad.
float g_Accelerometer[3] = {0.0f, 0.0f, 0.0f};
bool g_KeypadOpen = false;

constexpr size_t kUdidMax = 2047;

// The slot of a virtual-key handle (slot + 1), or null after reporting a handle outside the table.
// Whether the slot is in use is not checked.
SVirtualKeyDef* VirtualKeySlot(RValue* args) {
  const int handle = QZGetInt32(args, 0);
  if (g_pVirtualKeys == nullptr || handle < 1 || handle > g_NumSoftwareKeys) {
    QZError("Illegal virtual key handle");
    return nullptr;
  }
  return &g_pVirtualKeys[handle - 1];
}

bool IsPointerDevice(int device) { return device >= 0 && device < IO_MOUSE_DEVICES; }

// Inside the GUI draw events the transform is recomputed at once, so the change shows this frame.
void RecomputeWhileDrawingGUI() {
  if (g_InGUI_Zone) Calc_GUI_Scale();
}

}  // namespace

int GetRawMouseX(int device) { return IsPointerDevice(device) ? g_MousePosX[device] : 0; }
int GetRawMouseY(int device) { return IsPointerDevice(device) ? g_MousePosY[device] : 0; }

void ConvertRawToGUI(float x, float y, float* guiX, float* guiY) {
  const float* m = g_ScreenToGUITransform;
  *guiX = m[0] * x + m[4] * y + m[12];
  *guiY = m[1] * x + m[5] * y + m[13];
}

// ---- Virtual keys ----

void F_IO_AddVirtualKey(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int32_t x = QZGetInt32(args, 0), y = QZGetInt32(args, 1), width = QZGetInt32(args, 2),
                height = QZGetInt32(args, 3), key = QZGetInt32(args, 4);
  SVirtualKeyDef* slot = AllocateVirtualKey();
  if (slot == nullptr) {
    Result_Real(result, -1.0);
    return;
  }
  slot->left = x;
  slot->top = y;
  slot->width = width;
  slot->height = height;
  slot->key = key;
  // Sums that leave the int32 range wrap, as the stored rectangle always did.
  slot->right = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(width));
  slot->bottom = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(height));
  slot->reserved0 = slot->reserved1 = 0;
  slot->button = 0;
  slot->flags = 1;
  Result_Real(result, slot->id + 1);
}

void F_IO_DeleteVirtualKey(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (SVirtualKeyDef* slot = VirtualKeySlot(args)) FreeVirtualKey(slot);
}

void F_IO_ShowVirtualKey(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (SVirtualKeyDef* slot = VirtualKeySlot(args)) slot->flags = static_cast<int16_t>(slot->flags | 2);
}

void F_IO_HideVirtualKey(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (SVirtualKeyDef* slot = VirtualKeySlot(args)) slot->flags = static_cast<int16_t>(slot->flags & ~2);
}

// ---- Pointer devices ----

// (device, button): the shared checks of the mouse rows.
void F_Zuva_MouseCheckButton(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int device = QZGetInt32(args, 0);
  F_CheckMouseButton_Common(result, self, other, QZGetInt32(args, 1), device);
}
void F_Zuva_MouseCheckButtonPressed(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int device = QZGetInt32(args, 0);
  F_CheckMouseButtonPressed_Common(result, self, other, QZGetInt32(args, 1), device);
}
void F_Zuva_MouseCheckButtonReleased(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int device = QZGetInt32(args, 0);
  F_CheckMouseButtonReleased_Common(result, self, other, QZGetInt32(args, 1), device);
}

void F_Zuva_MouseX(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, GR_Window_Views_Mouse_Get_X(QZGetInt32(args, 0)));
}
void F_Zuva_MouseY(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, GR_Window_Views_Mouse_Get_Y(QZGetInt32(args, 0)));
}

void F_Zuva_MouseXRaw(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, GetRawMouseX(QZGetInt32(args, 0)));
}
void F_Zuva_MouseYRaw(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, GetRawMouseY(QZGetInt32(args, 0)));
}

// Devices outside 0 to 9 leave the result as the call bridge set it.
void F_MouseXToGUI(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int device = QZGetInt32(args, 0);
  if (!IsPointerDevice(device)) return;
  float gx = 0.0f, gy = 0.0f;
  ConvertRawToGUI(static_cast<float>(g_MousePosX[device]), static_cast<float>(g_MousePosY[device]), &gx, &gy);
  Result_Real(result, std::floor(gx));
}
void F_MouseYToGUI(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int device = QZGetInt32(args, 0);
  if (!IsPointerDevice(device)) return;
  float gx = 0.0f, gy = 0.0f;
  ConvertRawToGUI(static_cast<float>(g_MousePosX[device]), static_cast<float>(g_MousePosY[device]), &gx, &gy);
  Result_Real(result, std::floor(gy));
}

void F_Zuva_GetTiltX(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, g_Accelerometer[0]); }
void F_Zuva_GetTiltY(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, g_Accelerometer[1]); }
void F_Zuva_GetTiltZ(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, g_Accelerometer[2]); }
void F_Zuva_IsKeypadOpen(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_KeypadOpen ? 1.0 : 0.0);
}

// ---- Display, GUI size and the application surface ----

void F_Zuva_GetDPIX(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, GetDPIX()); }
void F_Zuva_GetDPIY(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, GetDPIY()); }

void F_Zuva_SetGUISize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  g_GUI_Width = QZGetInt32(args, 0);
  g_GUI_Height = QZGetInt32(args, 1);
  g_GUI_Maximise = false;
  g_GUI_Xoffset = g_GUI_Yoffset = GUI_OFFSET_UNSET;
  g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
  RecomputeWhileDrawingGUI();
  Result_Real(result, 0.0);
}

// Registered with 2 arguments, it reads up to 4: calls keep their own count.
void F_Zuva_SetGUIMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  g_GUI_Maximise = true;
  g_GUI_Xoffset = g_GUI_Yoffset = GUI_OFFSET_UNSET;
  g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
  g_GUI_Width = g_GUI_Height = -1;
  if (argc >= 1) g_GUI_X_Scale = QZGetFloat(args, 0);
  if (argc >= 2) g_GUI_Y_Scale = QZGetFloat(args, 1);
  if (argc >= 3) g_GUI_Xoffset = QZGetFloat(args, 2);
  if (argc >= 4) g_GUI_Yoffset = QZGetFloat(args, 3);
  RecomputeWhileDrawingGUI();
}

void F_Zuva_GetGUIWidth(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_GUI_Width < 0 ? g_ApplicationWidth : g_GUI_Width);
}
void F_Zuva_GetGUIHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_GUI_Height < 0 ? g_ApplicationHeight : g_GUI_Height);
}

void F_AppSurfaceEnable(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (g_AppSurfaceEnabled) {
    g_OldApplicationWidth = g_ApplicationWidth;
    g_OldApplicationHeight = g_ApplicationHeight;
  }
  g_AppSurfaceEnabled = QZGetReal(args, 0) > 0.5;
}
void F_AppSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_AppSurfaceEnabled ? 1.0 : 0.0);
}
void F_KQLApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int, RValue* args) {
  g_Application_Surface_Autodraw = QZGetReal(args, 0) > 0.5;
}

// x, y, width and height of the application surface inside the window.
void F_ApplicationGetPos(RValue& result, CInstance*, CInstance*, int, RValue*) {
  int left = 0, top = 0, right = 0, bottom = 0;
  Get_FullScreenOffset(&left, &top, &right, &bottom);
  FREE_RValue(&result);
  CreateArray(&result, 4, static_cast<double>(left), static_cast<double>(top), static_cast<double>(right - left),
              static_cast<double>(bottom - top));
}

// ---- The operating system ----

void F_Zuva_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*) {
  const int map = Os_Get_Info();
  char* udid = nullptr;
  QZUDID(&udid);
  if (udid != nullptr && std::strcmp(udid, "NOT YET SUPPORTED") != 0) {
    if (std::strlen(udid) > kUdidMax) udid[kUdidMax] = '\0';
    AddToDsMap(map, "udid", udid);
  }
  MemoryManager::Free(udid);
  AddToDsMap(map, "is64bit", 1.0);
  Result_Real(result, map);
}

void F_Zuva_GetConfig(RValue& result, CInstance*, CInstance*, int, RValue*) {
  QZCreateString(&result, g_pGameConfigName != nullptr ? g_pGameConfigName : "Default");
}
void F_Zuva_GetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*) {
  QZCreateString(&result, GetLanguageString());
}
void F_Zuva_GetRegion(RValue& result, CInstance*, CInstance*, int, RValue*) { QZCreateString(&result, GetRegionString()); }
void F_Zuva_RequestPermission(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0.0); }
void F_Zuva_CheckPermission(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0.0); }
void F_Zuva_OSPauseEvent(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_OSPauseEvent ? 1.0 : 0.0);
}
void F_Zuva_OSHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 1.0); }

// (optional bool, default true): handed to the platform service.
void F_Zuva_IsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const bool arg = argc >= 1 ? QZGetBool(args, 0) : true;
  Result_Real(result, GetIsNetworkConnected(arg) ? 1.0 : 0.0);
}

void F_Zuva_PowersaveEnable(RValue&, CInstance*, CInstance*, int, RValue* args) { QZPowersaveEnable(QZGetBool(args, 0)); }

// A lock allows only the current orientation; without one the game's default orientations (its
// options file's) are allowed.
void F_Zuva_LockOrientation(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int lock = QZGetInt32(args, 0);
  Result_Real(result, 0.0);
  if (lock > 0) {
    const int o = GetOrientation();
    RestrictOrientation(o == 0, o == 1, o == 2, o == 3);
  } else {
    const DefaultOrientations& d = g_DefaultOrientations;
    RestrictOrientation(d.landscape, d.portrait, d.landscapeFlipped, d.portraitFlipped);
  }
}

void F_Zuva_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, static_cast<double>(Timing_Time()));
}
void F_Zuva_GetPlatform(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, Zuva_GetPlatform_DoWork());
}
void F_Zuva_GetDevice(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, GetDeviceM()); }
// The platform's CPU details; it has none to give here, which reads as 0.
void F_Zuva_GetCPUDetails(RValue& result, CInstance*, CInstance*, int, RValue*) {
  if (const char* details = GetCPUDetailsM()) {
    QZCreateString(&result, details);
  } else {
    Result_Real(result, 0.0);
  }
}
