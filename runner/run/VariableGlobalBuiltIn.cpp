// The global built-in variables except the background and view rows; see VariableGlobalBuiltIn.h.
//
// Getters produce reals unless said; setters convert a value that is not a real with
// REAL_RValue_Ex; "rounded" is to the nearest integer with halves to even.
#include "run/VariableGlobalBuiltIn.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/CallBridge.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/FilePath.h"
#include "core/Function.h"
#include "core/InstanceScope.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "core/ValueConversion.h"
#include "core/VariableBuiltIn.h"
#include "draw/DrawFrame.h"
#include "room/Room.h"
#include "room/RoomRunTime.h"
#include "room/VariableRoomView.h"
#include "run/CommandLine.h"
#include "run/Event.h"
#include "run/Function_Date.h"
#include "run/Function_GameRoom.h"
#include "run/Header.h"
#include "run/InputState.h"
#include "run/Instance.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "run/RunGlobals.h"
#include "run/ShellHooks.h"
#include "run/Startup.h"

// The current call's argument array and its count. Each accessor below treats a null array, or an
// index at or past the count, as a missing argument.
RValue* Argument = nullptr;
int g_ArgumentCount = 0;

// Raised by every write to show_score; this file never clears it.
bool Score_ShowCaptionSet = false;

namespace {

// The number of argumentN rows registered, argument0 to argument15. This matches the 0 to 15 range
// SV_Argument accepts.
constexpr int kArgumentRows = 16;

// Stores the real through Result_Real and reports success, so each getter can return its result
// directly.
bool Real(RValue* out, double v) {
  Result_Real(*out, v);
  return true;
}

double ValueOf(const RValue* v) { return (v->kind & MASK_KIND_RVALUE) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }
// nearbyint follows the current rounding mode. Examples: 2.5 gives 2, 3.5 gives 4, and -0.5 gives
// -0.
double Rounded(const RValue* v) { return std::nearbyint(ValueOf(v)); }
int RoundedInt(const RValue* v) { return static_cast<int>(Rounded(v)); }

bool Text(RValue* out, const char* text) {
  // out is freed before the new string is built so its previous value is released. Null text
  // becomes the empty string.
  FREE_RValue(out);
  QZCreateString(out, text != nullptr ? text : "");
  return true;
}

// The held text of a string value (a new reference), or null for other kinds.
RefString* TakeText(const RValue* v) {
  if ((v->kind & MASK_KIND_RVALUE) != VALUE_STRING || v->pRefString == nullptr) return nullptr;
  v->pRefString->inc();
  return v->pRefString;
}

void ReplaceHolder(RefString*& slot, const RValue* value) {
  // The new reference is taken before the old one is dropped, so assigning a holder its own text
  // keeps it alive. A non-string value leaves the slot null.
  RefString* text = TakeText(value);
  if (slot != nullptr) slot->dec();
  slot = text;
}

// ---- Arguments ----

bool GV_ArgumentRelative(CInstance*, int, RValue* out) { return Real(out, Argument_Relative ? 1 : 0); }

bool GV_Argument(CInstance*, int index, RValue* out) {
  // Here index is the access's array index. When it is outside the provided arguments, an error is
  // reported and false is returned with out untouched.
  if (index < 0 || index >= g_ArgumentCount || Argument == nullptr) {
    QZError("illegal access of argument, argument is not provided to script");
    return false;
  }
  COPY_RValue(out, &Argument[index]);
  return true;
}

bool SV_Argument(CInstance*, int index, RValue* value) {
  // An index outside 0 to 15 writes argument 0 instead. An index within range but at or past the
  // count writes nothing, and true is still returned.
  if (index < 0 || index > 15) index = 0;
  if (index < g_ArgumentCount && Argument != nullptr) SET_RValue(&Argument[index], value, nullptr, ARRAY_INDEX_NO_INDEX);
  return true;
}

template <int N>
bool GV_ArgumentN(CInstance*, int index, RValue* out) {
  // Each row is bound to its own N. The access's index reaches into argument N as an array
  // element. A missing argument reads as undefined with no error, unlike GV_Argument.
  if (g_ArgumentCount > N && Argument != nullptr) return GET_RValue(out, &Argument[N], nullptr, index, false, false);
  Result_Undefined(*out);
  return true;
}

template <int N>
bool SV_ArgumentN(CInstance*, int index, RValue* value) {
  // A write to a missing argument is dropped silently.
  if (g_ArgumentCount > N && Argument != nullptr) SET_RValue(&Argument[N], value, nullptr, index);
  return true;
}

bool GV_ArgumentCount(CInstance*, int, RValue* out) { return Real(out, g_ArgumentCount); }

// ---- Constants ----

bool GV_DebugMode(CInstance*, int, RValue* out) {
  // Reads bit 0 of the first header byte. A null header counts as a clear bit.
  bool clear = g_pHeader == nullptr || (g_pHeader[0] & 1) == 0;
  return Real(out, clear ? 1 : 0);
}

bool Pointer(RValue* out, intptr_t p) {
  FREE_RValue(out);
  // Any earlier value in out is freed before the raw pointer payload is stored, here -1 or 0.
  out->ptr = reinterpret_cast<void*>(p);
  out->flags = 0;
  out->kind = VALUE_PTR;
  return true;
}
bool GV_PointerInvalid(CInstance*, int, RValue* out) { return Pointer(out, -1); }
bool GV_PointerNull(CInstance*, int, RValue* out) { return Pointer(out, 0); }
bool GV_Undefined(CInstance*, int, RValue* out) {
  Result_Undefined(*out);
  return true;
}
bool Bits(RValue* out, uint64_t bits) {
  double d;
  // memcpy reinterprets the 64-bit pattern as a double, with no numeric conversion.
  std::memcpy(&d, &bits, sizeof d);
  return Real(out, d);
}
bool GV_NaN(CInstance*, int, RValue* out) { return Bits(out, 0x7FF8000000000000ull); }
bool GV_Infinity(CInstance*, int, RValue* out) { return Bits(out, 0x7FF0000000000000ull); }

// ---- Room and game ----

bool GV_Room(CInstance*, int, RValue* out) { return Real(out, Current_Room); }
bool SV_Room(CInstance*, int, RValue* value) {
  // The payload is taken as a real as it lies in the value.
  Command_GotoRoom(static_cast<int>(std::nearbyint(value->val)));
  return true;
}
bool GV_RoomFirst(CInstance*, int, RValue* out) { return Real(out, Room_First()); }
bool GV_RoomLast(CInstance*, int, RValue* out) { return Real(out, Room_Last()); }
bool GV_TransitionKind(CInstance*, int, RValue* out) { return Real(out, Transition_Kind); }
bool SV_TransitionKind(CInstance*, int, RValue* value) {
  Transition_Kind = static_cast<int>(std::nearbyint(value->val));
  dbg_csol->Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  Transition_Kind = 0;
  return true;
}
// transition_steps always reads 0, and writes to it are accepted and ignored.
bool GV_TransitionSteps(CInstance*, int, RValue* out) { return Real(out, 0); }
bool SV_TransitionSteps(CInstance*, int, RValue*) { return true; }
bool GV_Score(CInstance*, int, RValue* out) { return Real(out, Score); }
bool SV_Score(CInstance*, int, RValue* value) {
  // Score and lives are stored rounded, for example 2.5 becomes 2. Health is stored as given.
  Score = Rounded(value);
  return true;
}
bool GV_Lives(CInstance*, int, RValue* out) { return Real(out, Lives); }
bool SV_Lives(CInstance*, int, RValue* value) {
  double old = Lives;
  Lives = Rounded(value);
  // The event fires only when lives cross from positive to zero or below. For example, 1 to 0
  // fires, while 0 to -1 and 3 to 2 do not.
  if (old > 0 && Lives <= 0) Perform_Event_All(ev_other, ev_no_more_lives);
  return true;
}
bool GV_Health(CInstance*, int, RValue* out) { return Real(out, Health); }
bool SV_Health(CInstance*, int, RValue* value) {
  double old = Health;
  Health = ValueOf(value);
  // The same crossing rule applies with the health event. For example, 0.5 to -1 fires.
  if (old > 0 && Health <= 0) Perform_Event_All(ev_other, ev_no_more_health);
  return true;
}
bool GV_GameId(CInstance*, int, RValue* out) { return Real(out, Game_Id); }
bool GV_GameDisplayName(CInstance*, int, RValue* out) {
  // A null display name falls back to a fixed text.
  return Text(out, g_pGameDisplayName != nullptr ? g_pGameDisplayName : "Made with Korvid: Atelo");
}
bool GV_GameProjectName(CInstance*, int, RValue* out) { return Text(out, g_pGameProjectName); }

// ---- Folders ----

bool GV_SaveDirectory(CInstance*, int, RValue* out) {
  // Each folder getter returns its path with a '/' appended when it lacks one, built by
  // CreateDirectoryWithTrailingSlash.
  CreateDirectoryWithTrailingSlash(out, g_ShellRunHooks.savePrePend());
  return true;
}
bool GV_WorkingDirectory(CInstance*, int, RValue* out) {
  CreateDirectoryWithTrailingSlash(out, g_pWorkingDirectory != nullptr ? g_pWorkingDirectory : "");
  return true;
}
bool GV_TempDirectory(CInstance*, int, RValue* out) {
  char* dir = File_TempDir();
  CreateDirectoryWithTrailingSlash(out, dir != nullptr ? dir : "");
  // The temp-folder buffer from File_TempDir is freed once the string has been built; a null
  // result reads as "".
  MemoryManager::Free(dir);
  return true;
}
bool GV_ProgramDirectory(CInstance*, int, RValue* out) {
  char* dir = ExtractFilePath(g_ShellRunHooks.exeName(), true);
  CreateDirectoryWithTrailingSlash(out, dir);
  MemoryManager::Free(dir);
  return true;
}

// ---- The running room ----

bool GV_InstanceCount(CInstance*, int, RValue* out) {
  // Reads -1 while no room is running, as do the other room getters below.
  return Real(out, Run_Room != nullptr ? Run_Room->m_Active.m_Count : -1);
}
bool GV_InstanceId(CInstance*, int index, RValue* out) {
  int id = Scope_Noone;
  // Walks the active list from its head, following i_pNext index times. An out-of-range index, or
  // a list shorter than m_Count, gives Scope_Noone.
  if (Run_Room != nullptr && index >= 0 && index < Run_Room->m_Active.m_Count) {
    CInstance* inst = Run_Room->m_Active.m_pFirst;
    for (int i = 0; i < index && inst != nullptr; ++i) inst = inst->i_pNext;
    if (inst != nullptr) id = inst->i_id;
  }
  return Real(out, id);
}
bool GV_RoomWidth(CInstance*, int, RValue* out) { return Real(out, Run_Room != nullptr ? Run_Room->m_width : -1); }
bool SV_RoomWidth(CInstance*, int, RValue* value) {
  if (Run_Room != nullptr) Run_Room->m_width = RoundedInt(value);
  return true;
}
bool GV_RoomHeight(CInstance*, int, RValue* out) { return Real(out, Run_Room != nullptr ? Run_Room->m_height : -1); }
bool SV_RoomHeight(CInstance*, int, RValue* value) {
  if (Run_Room != nullptr) Run_Room->m_height = RoundedInt(value);
  return true;
}
bool GV_RoomCaption(CInstance*, int, RValue* out) {
  return Text(out, Run_Room != nullptr ? Run_Room->m_caption : "");
}
bool SV_RoomCaption(CInstance*, int, RValue* value) {
  if (Run_Room == nullptr) return true;
  // A caption pointing into the data file is not ours to free.
  MemoryManager::Free(Run_Room->m_caption);
  Run_Room->m_caption = nullptr;
  // A non-string value or one with null text leaves the caption null. Otherwise the text is
  // duplicated with qz_strdup.
  if ((value->kind & MASK_KIND_RVALUE) == VALUE_STRING && value->pRefString != nullptr && value->pRefString->get() != nullptr)
    Run_Room->m_caption = qz_strdup(value->pRefString->get());
  return true;
}
bool GV_RoomSpeed(CInstance*, int, RValue* out) {
  // When g_isVesk is set, the speed is read from and written to the game timer instead of the
  // room.
  if (g_isVesk) return Real(out, g_GameTimer.GetFPS());
  return Real(out, Run_Room != nullptr ? Run_Room->m_speed : -1);
}
bool SV_RoomSpeed(CInstance*, int, RValue* value) {
  double v = ValueOf(value);
  // The test uses the rounded value. For example, 0.4 rounds to 0 and is refused with a runtime
  // error.
  if (std::nearbyint(v) < 1.0) {
    QZError("Trying to set the room speed to a value <= 0.");
    return false;
  }
  if (g_isVesk) g_GameTimer.SetFrameRate(v);
  else if (Run_Room != nullptr) Run_Room->m_speed = static_cast<int>(v);
  return true;
}
bool GV_RoomPersistent(CInstance*, int, RValue* out) {
  return Real(out, Run_Room == nullptr ? -1 : Run_Room->m_persistent ? 1 : 0);
}
bool SV_RoomPersistent(CInstance*, int, RValue* value) {
  // Rounding comes before the test, so 0.5 rounds to 0 and clears the flag, while 0.6 sets it.
  if (Run_Room != nullptr) Run_Room->m_persistent = Rounded(value) > 0;
  return true;
}

// ---- Input ----

bool GV_MouseX(CInstance*, int, RValue* out) { return Real(out, GR_Window_Views_Mouse_Get_X(0)); }
bool GV_MouseY(CInstance*, int, RValue* out) { return Real(out, GR_Window_Views_Mouse_Get_Y(0)); }
bool GV_MouseButton(CInstance*, int, RValue* out) { return Real(out, IO_Button_Current_Get(0)); }
bool SV_MouseButton(CInstance*, int, RValue* value) {
  IO_Button_Current_Set(RoundedInt(value), 0);
  return true;
}
bool GV_MouseLastButton(CInstance*, int, RValue* out) { return Real(out, IO_Button_Last_Get(0)); }
bool SV_MouseLastButton(CInstance*, int, RValue* value) {
  IO_Button_Last_Set(RoundedInt(value), 0);
  return true;
}
bool GV_KeyboardKey(CInstance*, int, RValue* out) { return Real(out, IO_Key_Current_Get()); }
bool SV_KeyboardKey(CInstance*, int, RValue* value) {
  IO_Key_Current_Set(RoundedInt(value));
  return true;
}
bool GV_KeyboardLastKey(CInstance*, int, RValue* out) { return Real(out, IO_Key_Last_Get()); }
bool SV_KeyboardLastKey(CInstance*, int, RValue* value) {
  IO_Key_Last_Set(RoundedInt(value));
  return true;
}
bool GV_KeyboardLastChar(CInstance*, int, RValue* out) {
  // Encodes the last character as UTF-8 in one to four bytes. For example, 0xE9 gives 0xC3 0xA9.
  // The fifth byte of text stays zero as the terminator.
  unsigned c = static_cast<unsigned>(IO_Char_Last_Get());
  char text[5] = {};
  if (c < 0x80) {
    text[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    text[0] = static_cast<char>(0xC0 | (c >> 6));
    text[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text[0] = static_cast<char>(0xE0 | (c >> 12));
    text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text[2] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text[0] = static_cast<char>(0xF0 | (c >> 18));
    text[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text[3] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return Text(out, text);
}
bool SV_KeyboardLastChar(CInstance*, int, RValue* value) {
  // Only the first byte of the string is stored as the last character.
  if ((value->kind & MASK_KIND_RVALUE) == VALUE_STRING && value->pRefString != nullptr && value->pRefString->get() != nullptr)
    IO_Char_Last_Set(value->pRefString->get()[0]);
  return true;
}
bool GV_KeyboardString(CInstance*, int, RValue* out) { return Text(out, IO_String_Get()); }
bool SV_KeyboardString(CInstance*, int, RValue* value) {
  // A non-string value passes null to IO_String_Set.
  bool text = (value->kind & MASK_KIND_RVALUE) == VALUE_STRING && value->pRefString != nullptr;
  IO_String_Set(text ? value->pRefString->get() : nullptr);
  return true;
}

// ---- Caption and cursor ----

bool GV_CursorSprite(CInstance*, int, RValue* out) { return Real(out, Cursor_Sprite); }
bool SV_CursorSprite(CInstance*, int, RValue* value) {
  Cursor_Sprite = RoundedInt(value);
  return true;
}
bool GV_ShowScore(CInstance*, int, RValue* out) { return Real(out, Score_ShowCaption ? 1 : 0); }
bool SV_ShowScore(CInstance*, int, RValue* value) {
  // Rounded before the test, as with the other show flags: 0.5 counts as off.
  Score_ShowCaption = Rounded(value) > 0;
  Score_ShowCaptionSet = true;
  return true;
}
bool GV_ShowLives(CInstance*, int, RValue* out) { return Real(out, Lives_ShowCaption ? 1 : 0); }
bool SV_ShowLives(CInstance*, int, RValue* value) {
  Lives_ShowCaption = Rounded(value) > 0;
  return true;
}
bool GV_ShowHealth(CInstance*, int, RValue* out) { return Real(out, Health_ShowCaption ? 1 : 0); }
bool SV_ShowHealth(CInstance*, int, RValue* value) {
  Health_ShowCaption = Rounded(value) > 0;
  return true;
}
bool Shared(RValue* out, RefString* holder) {
  // The result is built from the RefString holder itself and not from a C string. A null holder is
  // passed through as it is.
  FREE_RValue(out);
  QZCreateString(out, holder);
  return true;
}
bool GV_CaptionScore(CInstance*, int, RValue* out) { return Shared(out, Score_Caption); }
bool SV_CaptionScore(CInstance*, int, RValue* value) {
  ReplaceHolder(Score_Caption, value);
  return true;
}
bool GV_CaptionLives(CInstance*, int, RValue* out) { return Shared(out, Lives_Caption); }
bool SV_CaptionLives(CInstance*, int, RValue* value) {
  ReplaceHolder(Lives_Caption, value);
  return true;
}
bool GV_CaptionHealth(CInstance*, int, RValue* out) { return Shared(out, Health_Caption); }
bool SV_CaptionHealth(CInstance*, int, RValue* value) {
  ReplaceHolder(Health_Caption, value);
  return true;
}

// ---- Time ----

bool GV_Fps(CInstance*, int, RValue* out) { return Real(out, Fps); }
bool GV_FpsReal(CInstance*, int, RValue* out) { return Real(out, g_curRoomFPS); }
// Integer division by 1000 drops the remainder before the conversion to real.
bool GV_CurrentTime(CInstance*, int, RValue* out) { return Real(out, static_cast<double>(Timing_Time() / 1000)); }

// The date unit breaks the current time down in local time or UTC as date_set_timezone chose.
bool GV_CurrentYear(CInstance*, int, RValue* out) { return Real(out, CurrentTimeToTM().tm_year + 1900); }
// Each field calls CurrentTimeToTM again. Year and month are shifted from struct tm's base year of
// 1900 and its zero-based month.
bool GV_CurrentMonth(CInstance*, int, RValue* out) { return Real(out, CurrentTimeToTM().tm_mon + 1); }
bool GV_CurrentDay(CInstance*, int, RValue* out) { return Real(out, CurrentTimeToTM().tm_mday); }
bool GV_CurrentWeekday(CInstance*, int, RValue* out) { return Real(out, CurrentTimeToTM().tm_wday); }
bool GV_CurrentHour(CInstance*, int, RValue* out) { return Real(out, CurrentTimeToTM().tm_hour); }
bool GV_CurrentMinute(CInstance*, int, RValue* out) { return Real(out, CurrentTimeToTM().tm_min); }
bool GV_CurrentSecond(CInstance*, int, RValue* out) { return Real(out, CurrentTimeToTM().tm_sec); }

// ---- Events and errors ----

bool GV_EventType(CInstance*, int, RValue* out) { return Real(out, Current_Event_Type); }
bool GV_EventNumber(CInstance*, int, RValue* out) { return Real(out, Current_Event_Number); }
bool GV_EventObject(CInstance*, int, RValue* out) { return Real(out, Current_Object); }
bool GV_EventAction(CInstance*, int, RValue* out) { return Real(out, Current_Action_Index); }
bool GV_ErrorOccurred(CInstance*, int, RValue* out) { return Real(out, Display_Error_Occurred ? 1 : 0); }
bool SV_ErrorOccurred(CInstance*, int, RValue* value) {
  // The raw payload is compared with 0.5 without conversion, so only the real field decides.
  Display_Error_Occurred = value->val >= 0.5;
  return true;
}
bool GV_ErrorLast(CInstance*, int, RValue* out) { return Shared(out, Display_Error_Message); }
bool SV_ErrorLast(CInstance*, int, RValue* value) {
  ReplaceHolder(Display_Error_Message, value);
  return true;
}

// ---- Graphics ----

bool GV_ApplicationSurface(CInstance*, int, RValue* out) { return Real(out, g_ApplicationSurface); }
bool GV_FontTexturePageSize(CInstance*, int, RValue* out) {
  // Unlike the other getters, this one produces a 64-bit integer. The setter takes an int32 via
  // QZGetInt32.
  Result_Int64(*out, g_nFontTextureSize);
  return true;
}
bool SV_FontTexturePageSize(CInstance*, int, RValue* value) {
  g_nFontTextureSize = QZGetInt32(value, 0);
  return true;
}

template <int N>
void AddArgumentRows() {
  // Recursion through if constexpr registers argument0 to argument15 in order, each with the
  // getter and setter instantiated for its own N, and stops at kArgumentRows. "argument15" fits in
  // the 16-byte name buffer.
  if constexpr (N < kArgumentRows) {
    char name[16];
    std::snprintf(name, sizeof name, "argument%d", N);
    Variable_BuiltIn_Add(name, GV_ArgumentN<N>, SV_ArgumentN<N>, true);
    AddArgumentRows<N + 1>();
  }
}

}  // namespace

void CreateDirectoryWithTrailingSlash(RValue* out, const char* path) {
  // path must not be null. The allocation of n + 2 leaves room for an added '/' and the
  // terminator. For example, "saves" gives "saves/", "saves/" is kept as it is, and "" gives "/".
  size_t n = std::strlen(path);
  bool slash = n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\');
  char* text = static_cast<char*>(MemoryManager::Alloc(n + 2, __FILE__, __LINE__, false));
  std::memcpy(text, path, n);
  if (!slash) text[n++] = '/';
  text[n] = '\0';
  FREE_RValue(out);
  QZCreateString(out, text);
  MemoryManager::Free(text);
}

void SetWorkingDirectory() {
  // Runs only once. It keeps g_pGameName up to and including its last '/', or the last '\\' when
  // there is no '/'. For example, "data/game.win" gives "data/", and a name with no separator
  // gives "".
  if (g_pWorkingDirectory != nullptr) return;
  const char* path = g_pGameName != nullptr ? g_pGameName : "";
  const char* cut = std::strrchr(path, '/');
  if (cut == nullptr) cut = std::strrchr(path, '\\');
  size_t n = cut != nullptr ? static_cast<size_t>(cut - path) + 1 : 0;
  g_pWorkingDirectory = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  std::memcpy(g_pWorkingDirectory, path, n);
  g_pWorkingDirectory[n] = '\0';
  init_csol->Output("#########################################################################\n");
  init_csol->Output("####!!!!$$$$$$ pwd - %s\n", g_pWorkingDirectory);
  init_csol->Output("#########################################################################\n");
}

void InitGlobalVariables() {
  // Records builtin_numb before any row below is added. The lambda marks a row as settable only
  // when it is given a setter. The background and view rows are added between the room and input
  // rows, and the platform variables are added last.
  g_nStartGlobalVariables = builtin_numb;
  auto add = [](const char* name, PFUNC_BUILTIN_GET get, PFUNC_BUILTIN_SET set) {
    Variable_BuiltIn_Add(name, get, set, set != nullptr);
  };
  add("argument_relative", GV_ArgumentRelative, nullptr);
  add("argument", GV_Argument, SV_Argument);
  AddArgumentRows<0>();
  add("argument_count", GV_ArgumentCount, nullptr);
  add("debug_mode", GV_DebugMode, nullptr);
  add("pointer_invalid", GV_PointerInvalid, nullptr);
  add("pointer_null", GV_PointerNull, nullptr);
  add("undefined", GV_Undefined, nullptr);
  add("NaN", GV_NaN, nullptr);
  add("infinity", GV_Infinity, nullptr);
  add("room", GV_Room, SV_Room);
  add("room_first", GV_RoomFirst, nullptr);
  add("room_last", GV_RoomLast, nullptr);
  add("transition_kind", GV_TransitionKind, SV_TransitionKind);
  add("transition_steps", GV_TransitionSteps, SV_TransitionSteps);
  add("score", GV_Score, SV_Score);
  add("lives", GV_Lives, SV_Lives);
  add("health", GV_Health, SV_Health);
  add("game_id", GV_GameId, nullptr);
  add("game_display_name", GV_GameDisplayName, nullptr);
  add("game_project_name", GV_GameProjectName, nullptr);
  add("game_save_id", GV_SaveDirectory, nullptr);
  add("working_directory", GV_WorkingDirectory, nullptr);
  add("temp_directory", GV_TempDirectory, nullptr);
  add("program_directory", GV_ProgramDirectory, nullptr);
  add("instance_count", GV_InstanceCount, nullptr);
  add("instance_id", GV_InstanceId, nullptr);
  add("room_width", GV_RoomWidth, SV_RoomWidth);
  add("room_height", GV_RoomHeight, SV_RoomHeight);
  add("room_caption", GV_RoomCaption, SV_RoomCaption);
  add("room_speed", GV_RoomSpeed, SV_RoomSpeed);
  add("room_persistent", GV_RoomPersistent, SV_RoomPersistent);
  InitRoomBackgroundViewVariables();
  add("mouse_x", GV_MouseX, nullptr);
  add("mouse_y", GV_MouseY, nullptr);
  add("mouse_button", GV_MouseButton, SV_MouseButton);
  add("mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton);
  add("keyboard_key", GV_KeyboardKey, SV_KeyboardKey);
  add("keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey);
  add("keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar);
  add("keyboard_string", GV_KeyboardString, SV_KeyboardString);
  add("cursor_sprite", GV_CursorSprite, SV_CursorSprite);
  add("show_score", GV_ShowScore, SV_ShowScore);
  add("show_lives", GV_ShowLives, SV_ShowLives);
  add("show_health", GV_ShowHealth, SV_ShowHealth);
  add("caption_score", GV_CaptionScore, SV_CaptionScore);
  add("caption_lives", GV_CaptionLives, SV_CaptionLives);
  add("caption_health", GV_CaptionHealth, SV_CaptionHealth);
  add("fps", GV_Fps, nullptr);
  add("fps_real", GV_FpsReal, nullptr);
  add("current_time", GV_CurrentTime, nullptr);
  add("current_year", GV_CurrentYear, nullptr);
  add("current_month", GV_CurrentMonth, nullptr);
  add("current_day", GV_CurrentDay, nullptr);
  add("current_weekday", GV_CurrentWeekday, nullptr);
  add("current_hour", GV_CurrentHour, nullptr);
  add("current_minute", GV_CurrentMinute, nullptr);
  add("current_second", GV_CurrentSecond, nullptr);
  add("event_type", GV_EventType, nullptr);
  add("event_number", GV_EventNumber, nullptr);
  add("event_object", GV_EventObject, nullptr);
  add("event_action", GV_EventAction, nullptr);
  add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred);
  add("error_last", GV_ErrorLast, SV_ErrorLast);
  add("application_surface", GV_ApplicationSurface, nullptr);
  add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize);
  g_ShellStartupHooks.initPlatformVariables();
}
