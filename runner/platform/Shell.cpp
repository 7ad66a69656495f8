// Platform shell services with their least behaviour; see Shell.h.
#include "platform/Shell.h"

#include "core/BuiltinResult.h"
#include "core/VariableBuiltIn.h"

double g_DisplayRefresh = 60.0;
int g_SyncInterval = 0;
bool g_Visible = true;

void ProcessMessages() {}
void UpdateZuvaFunctions() {}
void Push_DispatchEvents() {}
bool UsesGestures() { return false; }

namespace {

bool SetReal(RValue* out, double value) {
  Result_Real(*out, value);
  return true;
}

// This platform reports itself as the one the game was made for (os_type 1).
bool GV_OsType(CInstance*, int, RValue* out) { return SetReal(out, 1.0); }
bool GV_OsDevice(CInstance*, int, RValue* out) { return SetReal(out, 0.0); }
bool GV_OsVersion(CInstance*, int, RValue* out) { return SetReal(out, 0.0); }
bool GV_OsBrowser(CInstance*, int, RValue* out) { return SetReal(out, -1.0); }
bool GV_BrowserWidth(CInstance*, int, RValue* out) { return SetReal(out, 0.0); }
bool GV_BrowserHeight(CInstance*, int, RValue* out) { return SetReal(out, 0.0); }

}  // namespace

void InitZuvaBuiltInVariables() {
  Variable_BuiltIn_Add("os_type", GV_OsType, nullptr, false);
  Variable_BuiltIn_Add("os_device", GV_OsDevice, nullptr, false);
  Variable_BuiltIn_Add("os_version", GV_OsVersion, nullptr, false);
  Variable_BuiltIn_Add("os_browser", GV_OsBrowser, nullptr, false);
  Variable_BuiltIn_Add("browser_width", GV_BrowserWidth, nullptr, false);
  Variable_BuiltIn_Add("browser_height", GV_BrowserHeight, nullptr, false);
}
