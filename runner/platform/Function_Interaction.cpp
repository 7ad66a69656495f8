// The interaction built-in family; see Function_Interaction.h.
#include "platform/Function_Interaction.h"

#include <cstdio>
#include <cstring>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/DebuggerTags.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/ScriptObject.h"
#include "core/UTF8.h"
#include "data/LoadSave.h"
#include "draw/DrawFrame.h"
#include "draw/GraphicsText.h"
#include "draw/Window.h"
#include "net/DebuggerLink.h"
#include "platform/Dialogs.h"
#include "platform/GestureEvents.h"
#include "platform/Input.h"
#include "platform/InputCapture.h"
#include "platform/PlatformServices.h"
#include "platform/Shell.h"
#include "run/Header.h"
#include "run/HighScore.h"

namespace {

// Key 0: no key; 1: any key; 2 to 255: that key; anything else names nothing.
bool CheckKey(const bool* flags, int key) {
  // For keys 0 and 1, the scan covers every flag and stops at the first set one. With only flag 65
  // set, key 1 answers true and key 0 answers false. Negative keys, and keys at or above
  // IO_KEY_COUNT, answer false.
  if (key == 0 || key == 1) {
    bool any = false;
    for (int k = 0; k < IO_KEY_COUNT && !any; ++k) any = flags[k];
    return key == 0 ? !any : any;
  }
  return key >= 2 && key < IO_KEY_COUNT && flags[key];
}

// For buttons, 0 means none and -1 means any, scanned over 1 to IO_MOUSE_BUTTONS. Any other number
// outside that range answers 0.
void CheckButton(RValue& result, bool (*flag)(int, int), int button, int device) {
  Result_Real(result, 0.0);
  if (button == 0 || button == -1) {
    bool any = false;
    for (int b = 1; b <= IO_MOUSE_BUTTONS && !any; ++b) any = flag(b, device);
    Result_Real(result, (button == 0 ? !any : any) ? 1.0 : 0.0);
    return;
  }
  if (button >= 1 && button <= IO_MOUSE_BUTTONS && flag(button, device)) Result_Real(result, 1.0);
}

// The bool answer is stored as a real, 1 or 0.
void F_CheckKey(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, CheckKey(IO_KeyDown, QZGetInt32(a, 0))); }
void F_CheckKeyPressed(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, CheckKey(IO_KeyPressed, QZGetInt32(a, 0)));
}
void F_CheckKeyReleased(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, CheckKey(IO_KeyReleased, QZGetInt32(a, 0)));
}
// Built-ins with no effect on this platform leave the call's result as the bridge set it.
void F_NoEffect(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int, RValue* a) { IO_Keymap_Set(QZGetInt32(a, 0), QZGetInt32(a, 1)); }
void F_KeyboardGetMap(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, IO_Keymap_Get(QZGetInt32(a, 0))); }
void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) { IO_Keymap_Clear(); }
void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int, RValue* a) { FakeKeyDown(QZGetInt32(a, 0)); }
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int, RValue* a) { FakeKeyUp(QZGetInt32(a, 0)); }
// The pending messages are processed before the clear, here as in mouse_clear and io_clear.
void F_KeyboardClear(RValue&, CInstance*, CInstance*, int, RValue* a) {
  ProcessMessages();
  IO_Key_Clear(QZGetInt32(a, 0));
}

void F_CheckMouseButton(RValue& r, CInstance* s, CInstance* o, int, RValue* a) {
  F_CheckMouseButton_Common(r, s, o, QZGetInt32(a, 0), 0);
}
void F_CheckMouseButtonPressed(RValue& r, CInstance* s, CInstance* o, int, RValue* a) {
  F_CheckMouseButtonPressed_Common(r, s, o, QZGetInt32(a, 0), 0);
}
void F_CheckMouseButtonReleased(RValue& r, CInstance* s, CInstance* o, int, RValue* a) {
  F_CheckMouseButtonReleased_Common(r, s, o, QZGetInt32(a, 0), 0);
}
void F_MouseWheelUp(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, IO_Wheel_Up(0) ? 1.0 : 0.0); }
void F_MouseWheelDown(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, IO_Wheel_Down(0) ? 1.0 : 0.0); }
void F_MouseClear(RValue&, CInstance*, CInstance*, int, RValue* a) {
  ProcessMessages();
  const int button = QZGetInt32(a, 0);
  // -1 clears every button from 1 to IO_MOUSE_BUTTONS on device 0. Any other value is passed on as
  // it is.
  if (button == -1) {
    for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) IO_Button_Clear(b, 0);
  } else {
    IO_Button_Clear(button, 0);
  }
}
void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*) {
  ProcessMessages();
  IO_Clear();
}
bool g_fDoubleClickAsMbRight = false;
void F_IoEnableDbClickAsMbRight(RValue&, CInstance*, CInstance*, int, RValue* a) {
  g_fDoubleClickAsMbRight = QZGetBool(a, 0);
}

// A value as the text a dialog shows (runner memory, QZFree); '#' becomes a line break for texts
// of older games.
char* ShownText(const RValue* value) {
  // The caller owns the returned text and releases it with QZFree.
  char* text = QZKQL_string(*value);
  String_Replace_Hash(text);
  return text;
}

// An attached IDE keeps being served by the debugger's background thread while a modal dialog
// blocks the main thread.
class DebuggerServedWhileModal {
 public:
  // The connection is sampled once, so the destructor stops the background loop only if this
  // object started it, whatever happens to the link meanwhile.
  DebuggerServedWhileModal() : m_connected(DebuggerIsConnected()) {
    if (m_connected) DebuggerRunBackgroundMessageLoop();
  }
  ~DebuggerServedWhileModal() {
    if (m_connected) DebuggerStopBackgroundMessageLoop();
  }
  DebuggerServedWhileModal(const DebuggerServedWhileModal&) = delete;
  DebuggerServedWhileModal& operator=(const DebuggerServedWhileModal&) = delete;

 private:
  bool m_connected;
};

// The dialog blocks inside ShowMessage. The inner scope stops the debugger's background loop as
// soon as the dialog returns, before the text is freed and the input is cleared.
void F_ShowMessage(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  char* text = ShownText(&a[0]);
  if (g_bDebugTags && DebuggerIsConnected()) Debug_AddTag(eTagNameType_Message, "Show modal dialog");
  {
    DebuggerServedWhileModal served;
    ShowMessage(text);
  }
  QZFree(text);
  IO_Clear();
}

// The id of a dialog queued with the value's text.
template <int (*Queue)(const char*, const char*)>
void QueueShownText(RValue& r, RValue* a) {
  // The dialog id returned by Queue is the result, and the text is freed once Queue has returned.
  char* text = ShownText(&a[0]);
  Result_Real(r, Queue(g_pWindowCaption, text));
  QZFree(text);
}

void F_ShowMessageASync(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  QueueShownText<InputQuery::ShowMessageASync>(r, a);
  IO_Clear();
}
void F_ShowQuestionASync(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  QueueShownText<InputQuery::QuestionAsync>(r, a);
  IO_Clear();
}

// The blocking dialogs are not offered: the player is told which asynchronous built-in replaces
// the one called, in an asynchronous message (which raises its own dialog event).
char g_DeprecatedText[256];
// The notice is written into a fixed 256-byte buffer, which snprintf truncates if needed. For
// show_question, it names show_question_async as the replacement. The call itself answers 0.
void Deprecated(RValue& r, const char* name, const char* replacement) {
  Result_Real(r, 0.0);
  std::snprintf(g_DeprecatedText, sizeof g_DeprecatedText,
                "'%s' has been deprecated on this platform.\nPlease use '%s' instead.", name, replacement);
  InputQuery::ShowMessageASync(g_pWindowCaption, g_DeprecatedText);
  IO_Clear();
}
void F_ShowQuestion(RValue& r, CInstance*, CInstance*, int, RValue*) { Deprecated(r, "show_question", "show_question_async"); }
void F_GetInteger(RValue& r, CInstance*, CInstance*, int, RValue*) { Deprecated(r, "get_integer", "get_integer_async"); }
void F_GetString(RValue& r, CInstance*, CInstance*, int, RValue*) { Deprecated(r, "get_string", "get_string_async"); }

// A text-input dialog with the prompt and the default shown as text.
void F_GetIntegerAsync(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Only the prompt gets the '#' replacement. Both texts are freed after InputAsync returns, and
  // its id is the result. get_string_async forwards here, so both built-ins raise the same dialog.
  char* prompt = ShownText(&a[0]);
  char* defaultText = QZKQL_string(a[1]);
  Result_Real(r, InputQuery::InputAsync(g_pWindowCaption, prompt, defaultText));
  QZFree(prompt);
  QZFree(defaultText);
}
void F_GetStringAsync(RValue& r, CInstance* s, CInstance* o, int n, RValue* a) { F_GetIntegerAsync(r, s, o, n, a); }
void F_GetLoginAsync(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Both values are converted to text, handed to LoginASync, and freed after it returns its id.
  char* userName = QZKQL_string(a[0]);
  char* password = QZKQL_string(a[1]);
  Result_Real(r, InputQuery::LoginASync(userName, password));
  QZFree(userName);
  QZFree(password);
}

void F_ShowError(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Message, "Show error");
  // The game's text is passed through "%s", so a '%' in it is printed and not read as a format
  // directive.
  QZError("%s", QZGetString(a, 0));
}
void F_ShowInfo(RValue& r, CInstance*, CInstance*, int, RValue*) {
  Result_Real(r, 0.0);
  dbg_csol->Output("show_info(str) not supported\n");
  IO_Clear();
}
void F_LoadInfo(RValue& r, CInstance*, CInstance*, int, RValue*) {
  Result_Real(r, 0.0);
  dbg_csol->Output("load_info(str) not supported\n");
}
// Runs a file panel modally. A chosen name is admitted by the whitelist, so the game can then open
// it, and is the result; a cancelled panel gives the empty name.
using FilePanel = char* (*)(const char* filter, const char* defaultName, const char* folder, const char* title);
// For the two-argument forms, folder and title are null. The chosen text is freed after being
// copied into the result.
void RunFilePanel(RValue& r, FilePanel panel, QZWhitelistFilename** whitelist, RValue* a, bool withFolderAndTitle) {
  const char* filter = QZGetString(a, 0);
  const char* defaultName = QZGetString(a, 1);
  const char* folder = withFolderAndTitle ? QZGetString(a, 2) : nullptr;
  const char* title = withFolderAndTitle ? QZGetString(a, 3) : nullptr;
  char* chosen = nullptr;
  {
    DebuggerServedWhileModal served;
    chosen = panel(filter, defaultName, folder, title);
  }
  if (chosen != nullptr) AddToWhiteList(whitelist, chosen, false);
  QZCreateString(&r, chosen != nullptr ? chosen : "");
  QZFree(chosen);
  IO_Clear();
}
void F_GetOpenFileName(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RunFilePanel(r, QZGetOpenFileName, &g_pLoadWhitelist, a, false);
}
void F_GetSaveFileName(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RunFilePanel(r, QZGetSaveFileName, &g_pSaveWhitelist, a, false);
}
void F_GetOpenFileNameExt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RunFilePanel(r, QZGetOpenFileName, &g_pLoadWhitelist, a, true);
}
void F_GetSaveFileNameExt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RunFilePanel(r, QZGetSaveFileName, &g_pSaveWhitelist, a, true);
}

// ---- The high-score table (run/HighScore.h) -----------------------------------------------------

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*) { HighScore_Clear(); }
void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int, RValue* args) {
  HighScore_Add(QZGetString(args, 0), QZGetInt32(args, 1));
}
// Places outside 1 to 10 give 0 and the empty text.
void F_HighscoreValue(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(r, HighScore_Value(QZGetInt32(args, 0)));
}
void F_HighscoreName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // HighScore_Name receives a null pointer and answers the text that becomes the result.
  const char* name = nullptr;
  QZCreateString(&r, HighScore_Name(name, QZGetInt32(args, 0)));
}

// Text drawing may rewrite its text, so each line is drawn from a copy: on the stack when short.
void DrawTextCopy(float x, float y, const char* text) {
  // A text shorter than 256 bytes is copied with its terminator into local. Longer text is
  // duplicated on the heap and freed after drawing.
  char local[256];
  const size_t length = std::strlen(text);
  char* copy = length < sizeof local ? static_cast<char*>(std::memcpy(local, text, length + 1)) : QZStrDup(text);
  GR_Text_Draw(x, y, copy, -1, -1);
  if (copy != local) MemoryManager::Free(copy);
}

// The ten places from y1 down, (y2 - y1) / 10 pixels apart: the name from x1, the score ending at
// x2, with the current font and colour.
void F_DrawHighscore(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int x1 = QZGetInt32(args, 0), y1 = QZGetInt32(args, 1);
  const int x2 = QZGetInt32(args, 2), y2 = QZGetInt32(args, 3);
  // Integer division sets the spacing: y1 100 and y2 300 give a step of 20, so places are drawn at
  // y 100, 120, and so on up to 280.
  const int step = (y2 - y1) / HIGHSCORE_COUNT;
  // The caller's alignment is saved and restored after the loop. Each row sets alignment 0 for the
  // name and 2 for the score.
  const int halign = GR_Text_Get_HAlign();
  for (int place = 1; place <= HIGHSCORE_COUNT; ++place) {
    const float y = static_cast<float>(y1 + (place - 1) * step);
    const char* name = nullptr;
    char score[16];
    // 16 bytes hold any int written with %d, sign included.
    std::snprintf(score, sizeof score, "%d", HighScore_Value(place));
    GR_Text_Set_HAlign(0);
    DrawTextCopy(static_cast<float>(x1), y, HighScore_Name(name, place));
    GR_Text_Set_HAlign(2);
    DrawTextCopy(static_cast<float>(x2), y, score);
  }
  GR_Text_Set_HAlign(halign);
}

struct Row {
  const char* name;
  TRoutine handler;
  int argc;
};

// show_error is registered with two arguments, but only the first is read.
const Row kDialogRows[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageASync, 1},
    {"show_question_async", F_ShowQuestionASync, 1},
    {"show_error", F_ShowError, 2},            {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},              {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},      {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},    {"draw_highscore", F_DrawHighscore, 4},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetIntegerAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},   {"get_open_filename", F_GetOpenFileName, 2},
    {"get_save_filename", F_GetSaveFileName, 2}, {"get_open_filename_ext", F_GetOpenFileNameExt, 4},
    {"get_save_filename_ext", F_GetSaveFileNameExt, 4},
};

// The numlock built-ins and keyboard_check_direct have no effect here.
const Row kKeyboardRows[] = {
    {"keyboard_get_numlock", F_NoEffect, 0},  {"keyboard_set_numlock", F_NoEffect, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1}, {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2}, {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0}, {"keyboard_check", F_CheckKey, 1},
    {"keyboard_check_pressed", F_CheckKeyPressed, 1}, {"keyboard_check_released", F_CheckKeyReleased, 1},
    {"keyboard_check_direct", F_NoEffect, 1}, {"mouse_check_button", F_CheckMouseButton, 1},
    {"mouse_check_button_pressed", F_CheckMouseButtonPressed, 1},
    {"mouse_check_button_released", F_CheckMouseButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},     {"mouse_wheel_down", F_MouseWheelDown, 0},
};

const Row kVirtualKeyboardRows[] = {
    {"keyboard_virtual_show", F_NoEffect, 4}, {"keyboard_virtual_hide", F_NoEffect, 0},
    {"keyboard_virtual_status", F_NoEffect, 0}, {"keyboard_virtual_height", F_NoEffect, 0},
};

const Row kClearRows[] = {
    {"keyboard_clear", F_KeyboardClear, 1}, {"mouse_clear", F_MouseClear, 1}, {"io_clear", F_IoClear, 0},
    {"device_mouse_dbclick_enable", F_IoEnableDbClickAsMbRight, 1}, {"browser_input_capture", F_NoEffect, 1},
};

// Every row of this file registers with false as the last Function_Add flag.
template <size_t N>
void Register(const Row (&rows)[N]) {
  for (const Row& row : rows) Function_Add(row.name, row.handler, row.argc, false);
}

}  // namespace

// These shared entry points take the device explicitly, and the mouse built-ins above always pass
// device 0.
void F_CheckMouseButton_Common(RValue& result, CInstance*, CInstance*, int button, int device) {
  CheckButton(result, IO_Button_Down, button, device);
}
void F_CheckMouseButtonPressed_Common(RValue& result, CInstance*, CInstance*, int button, int device) {
  CheckButton(result, IO_Button_Pressed, button, device);
}
void F_CheckMouseButtonReleased_Common(RValue& result, CInstance*, CInstance*, int button, int device) {
  CheckButton(result, IO_Button_Released, button, device);
}

// This uses the same key rules as keyboard_check: 0 for none, 1 for any. The direct check always
// answers false.
bool QZKQL_keyboard_check(int key) { return CheckKey(IO_KeyDown, key); }
bool QZKQL_keyboard_check_direct(int) { return false; }

void InitInteractionFunctions() {
  // The caption is rebuilt on each initialisation: the old one is freed, and it is replaced by a
  // copy of the display name, terminator included, or by null when there is no name.
  MemoryManager::Free(g_pWindowCaption);
  g_pWindowCaption = nullptr;
  if (g_pGameDisplayName != nullptr) {
    const size_t n = std::strlen(g_pGameDisplayName) + 1;
    g_pWindowCaption = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(g_pWindowCaption, g_pGameDisplayName, n);
  }
  Register(kDialogRows);
  Register(kKeyboardRows);
  // The virtual keyboard and gesture built-ins are registered only when g_isVesk is set.
  if (g_isVesk) Register(kVirtualKeyboardRows);
  Register(kClearRows);
  if (g_isVesk) AddGestureFunctions();
}
