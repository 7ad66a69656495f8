// The miscellaneous family's registration, with its window, alarm, clipboard and speed rows; see
// Function_Misc.h.
#include "run/Function_Misc.h"

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_GC.h"
#include "core/QZRValue.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "data/IniFile.h"
#include "draw/Function_Gif.h"
#include "run/CommandLine.h"
#include "run/DataFile.h"
#include "run/Function_Date.h"
#include "run/Function_Debug.h"
#include "run/Function_Event.h"
#include "run/Instance.h"
#include "run/Startup.h"

namespace {

// ---- Alarms, speed and options ------------------------------------------------------------------

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // Only an instance has alarms; with a null self or another object kind the call does nothing.
  if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) self->SetTimer(QZGetInt32(args, 0), QZGetInt32(args, 1));
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  int n = QZGetInt32(args, 0);
  // Answers -1 when self is null or not an instance, otherwise the value of alarm n.
  Result_Real(result, self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE ? self->GetTimer(n) : -1);
}

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  double value = QZGetReal(args, 0);
  int type = QZGetInt32(args, 1);
  // A negative value is reported and leaves the game timer unchanged.
  if (value < 0.0) {
    QZError("game_set_speed() - game time can't run backwards");
    return;
  }
  // Zero sets a frame rate of 0 whatever the type; type 1 reads the value as microseconds per
  // frame, so 20000 becomes 1000000 / 20000 = 50 frames per second; any other type changes
  // nothing.
  if (value == 0.0) g_GameTimer.SetFrameRate(0.0);
  else if (type == 0) g_GameTimer.SetFrameRate(value);
  else if (type == 1) g_GameTimer.SetFrameRate(1000000.0 / value);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int type = QZGetInt32(args, 0);
  // A frame rate of zero or below answers 0 for both types, which also keeps the microsecond form
  // from dividing by zero.
  if (g_GameTimer.m_FrameRate <= 0.0) {
    Result_Real(result, 0.0);
    return;
  }
  double fps = g_GameTimer.GetFPS();
  // Type 0 answers frames per second; any other type answers microseconds per frame, so 50 fps
  // gives 20000.
  Result_Real(result, type == 0 ? fps : 1000000.0 / fps);
}

// An extension's options are the keys of the options file's section named after it.
void F_ExtensionGetString(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The result is set to an empty string first, so each error path returns "".
  QZCreateString(&result, "");
  if (argc != 2) {
    QZError("extension_get_string() - should be passed two parameters");
    return;
  }
  const char* extension = QZGetString(args, 0);
  // A missing options file is reported the same way as an extension with no section.
  if (g_pGameINI == nullptr || g_pGameINI->GetSection(extension) == nullptr) {
    QZError("extension_get_string() - Extension not found, extension name not listed with options");
    return;
  }
  const char* text = g_pGameINI->ReadString(extension, QZGetString(args, 1), "<none>");
  if (text == nullptr || *text == '\0') {
    QZError("extension_get_string() - Option name not found, option name not listed with options");
    return;
  }
  QZCreateString(&result, text);
}

struct Entry {
  const char* name;
  TRoutine handler;
  int argc;
};

// The platform's window rows: the main window and the view's OpenGL context as pointer values.
void ResultPointer(RValue& result, void* pointer) {
  // The old result is released before it is overwritten; the result then holds the raw pointer
  // with kind VALUE_PTR.
  FREE_RValue(&result);
  result.ptr = pointer;
  result.kind = VALUE_PTR;
}
void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*) {
  ResultPointer(result, g_ShellStartupHooks.mainWindow());
}
void F_WindowD3DDevice(RValue& result, CInstance*, CInstance*, int, RValue*) {
  ResultPointer(result, g_ShellStartupHooks.glContext());
}
// The clipboard rows do nothing on this platform: the result stays as the caller prepared it.
void F_ClipboardHasText(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_ClipboardSetText(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_ClipboardGetText(RValue&, CInstance*, CInstance*, int, RValue*) {}

// window_device answers the view's OpenGL context, not a Direct3D device.
const Entry kWindowRows[] = {{"window_handle", F_WindowHandle, 0}, {"window_device", F_WindowD3DDevice, 0}};
const Entry kClipboardRows[] = {
    {"clipboard_has_text", F_ClipboardHasText, 0}, {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};
const Entry kAlarmRows[] = {{"alarm_set", F_AlarmSet, 2}, {"alarm_get", F_AlarmGet, 1}};
const Entry kSpeedRows[] = {
    {"game_set_speed", F_GameSetSpeed, 2}, {"game_get_speed", F_GameGetSpeed, 2},
    {"extension_get_string", F_ExtensionGetString, 2},
};

// Taking the table by reference lets N come from the table's size, so each row group is registered
// with one call.
template <size_t N>
void Register(const Entry (&rows)[N]) {
  for (const Entry& e : rows) Function_Add(e.name, e.handler, e.argc, true);
}

}  // namespace

void InitActionFunctions() {}

// Three families depend on flags: the external-library rows are skipped when g_SteamWorkshop is
// set, and the gif and collector rows are added only when g_isVesk is set.
void InitMiscFunctions() {
  InitEventFunctions();
  if (!g_SteamWorkshop) g_ShellStartupHooks.initExternalFunctions();
  Register(kWindowRows);
  InitDebugFunctions();
  if (g_isVesk) InitGifFunctions();
  Register(kAlarmRows);
  InitMiscVariableFunctions();
  if (g_isVesk) InitGCFunctions();
  Register(kClipboardRows);
  InitDateFunctions();
  Register(kSpeedRows);
}

