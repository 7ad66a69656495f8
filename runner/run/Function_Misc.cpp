// The miscellaneous built-in family except the variable_ rows; see Function_Misc.h.
#include "run/Function_Misc.h"

#include <cstring>

#include "audio/AudioEmitter.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_GC.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ObjectProperties.h"
#include "core/QZRValue.h"
#include "core/Timing.h"
#include "core/ValueConversion.h"
#include "data/AsyncRequest.h"
#include "data/BufferTable.h"
#include "data/DS_Tables.h"
#include "draw/DrawFrame.h"
#include "draw/Surface.h"
#include "motion/MotionGrid.h"
#include "motion/ParticleCounts.h"
#include "motion/Path.h"
#include "platform/Extension.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "room/Room.h"
#include "run/CommandLine.h"
#include "run/DataFile.h"
#include "run/Event.h"
#include "run/Header.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/Startup.h"
#include "sequence/TimeLine.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

bool g_fJSIgnoreBadRefs = false;
bool g_ForceBreakOnError = false;

namespace {

constexpr int kUserEventBase = 10;

// ---- Events ---------------------------------------------------------------------------------

void EventInherited(CInstance* self, CInstance* other) {
  CObjectKQ* obj = Object_Data(Current_Object);
  if (obj == nullptr || obj->m_pParent == nullptr || !Object_Exists(obj->m_parentindex)) return;
  Perform_Event_Object(self, other, obj->m_parentindex, Current_Event_Type, Current_Event_Number);
}

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*) { EventInherited(self, other); }

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  Perform_Event(self, other, QZGetInt32(args, 0), QZGetInt32(args, 1));
}

void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CreateAsynEventWithDSMap(QZGetInt32(args, 1), QZGetInt32(args, 0));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  Perform_Event(self, other, ev_other, kUserEventBase + QZGetInt32(args, 0));
}

void F_EventObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  Perform_Event_Object(self, other, QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2));
}

// ---- Native functions -----------------------------------------------------------------------

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc <= 4) {
    QZError("Wrong number of arguments to external_define()");
    return;
  }
  int argnumb = QZGetInt32(args, 4);
  if (argc != argnumb + 5) {
    QZError("Wrong number of arguments to external_define()");
    return;
  }
  if (argnumb >= DLL_MAX_ARGS + 1) {
    QZError("DLL functions can have at most 16 arguments");
    return;
  }
  int types[DLL_MAX_ARGS] = {};
  for (int i = 0; i < argnumb; ++i) types[i] = QZGetInt32(args, 5 + i) == 1 ? 1 : 0;
  if (argnumb > 4) {
    for (int i = 0; i < argnumb; ++i) {
      if (QZGetInt32(args, 5 + i) != 0) {
        QZError("DLL functions with more than 4 arguments cannot have string arguments");
        return;
      }
    }
  }
  bool resultIsString = QZGetInt32(args, 3) == 1;
  int id = DLL_Define(QZGetString(args, 0), QZGetString(args, 1), QZGetInt32(args, 2), argnumb, types, resultIsString);
  if (id == -1) {
    QZError("Error defining an external function.");
    return;
  }
  Result_Real(result, id);
}

void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  int id = QZGetInt32(args, 0);
  if (id < 0) {
    Result_Real(result, -1.0);
    return;
  }
  DLL_Call(self, other, id, argc - 1, args + 1, &result);
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int, RValue* args) { DLL_Free(QZGetString(args, 0)); }

// ---- Debug ------------------------------------------------------------------------------------

// The text of a value: its own text for a string, else its text form in a buffer the caller frees.
const char* ValueText(const RValue* value, char** owned) {
  *owned = nullptr;
  if (value->kind == VALUE_STRING) {
    const char* text = value->pRefString != nullptr ? value->pRefString->get() : nullptr;
    return text != nullptr ? text : "";
  }
  int capacity = 256;
  char* buf = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
  char* pos = buf;
  STRING_RValue(&pos, &buf, &capacity, value);
  *owned = buf;
  return buf;
}

void ShowDebugValue(const RValue* value) {
  char* owned = nullptr;
  const char* text = ValueText(value, &owned);
  ShowDebugMessage(text);
  MemoryManager::Free(owned);
}

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int, RValue* args) { ShowDebugValue(&args[0]); }

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (QZGetBool(args, 0)) GraphicsPerf::ms_DisplayFlags |= 0x2u;
  else GraphicsPerf::ms_DisplayFlags &= ~0x2u;
}

void AddEntryToStruct(void* user, const char* name, long long value) {
  static_cast<QZObjectBase*>(user)->Add(name, value, 7);
}

// The lines go to the debug console; the table sizes also go into result when there is one.
void ResourceCounts(QZObjectBase* result) {
  // Kinds that also report their table size add "<name>Count" and "<name>MaxIndex" members.
  struct TableKind {
    const char* line;
    int (*count)(int&);
    const char* countName;
    const char* maxName;
  };
  const TableKind tables[] = {
      {"DS Lists: %d\n", CountDsListEntries, "listCount", "listMaxIndex"},
      {"DS Maps: %d\n", CountDsMapEntries, "mapCount", "mapMaxIndex"},
      {"DS Queues: %d\n", CountDsQueueEntries, "queueCount", "queueMaxIndex"},
      {"DS Grids: %d\n", CountDsGridEntries, "gridCount", "gridMaxIndex"},
      {"DS Priority: %d\n", CountDsPrioEntries, "priorityCount", "priorityMaxIndex"},
      {"DS Stacks: %d\n", CountDsStackEntries, "stackCount", "stackMaxIndex"},
      {"MP Grids: %d\n", CountMpGridEntries, "mpGridCount", "mpGridMaxIndex"},
  };
  auto table = [result](const TableKind& k) {
    int size = 0;
    int live = k.count(size);
    dbg_csol->Output(k.line, live);
    if (result == nullptr) return;
    result->Add(k.countName, live, 7);
    result->Add(k.maxName, size, 7);
  };
  dbg_csol->Output("Resource Counts\n");
  for (const TableKind& k : tables) table(k);
  if (Run_Room != nullptr) dbg_csol->Output("Instances: %d\n", Run_Room->m_Active.m_Count);
  dbg_csol->Output("Sprites: %d\n", CountSprites());
  dbg_csol->Output("Surfaces: %d\n", GR_Surface_Count());
  dbg_csol->Output("Paths: %d\n", CountPaths());
  table({"Buffers: %d\n", CountBuffers, "bufferCount", "bufferMaxIndex"});
  dbg_csol->Output("Fonts: %d\n", CountFonts());
  dbg_csol->Output("Rooms: %d\n", CountRooms());
  dbg_csol->Output("Timelines: %d\n", CountTimeLines());
  dbg_csol->Output("Audio Emitters: %d\n", CountAudioEmitters());
  dbg_csol->Output("Particle Systems: %d\n", CountParticleSystems());
  dbg_csol->Output("Particle Types: %d\n", CountParticleTypes());
  dbg_csol->Output("Particle Emitters: %d\n", activeParticleEmitters);
}

void F_DebugEvent(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const char* text = QZGetString(args, 0);
  memLogEvent("%s", text);
  JS_GenericObjectConstructor(result, self, other, 0, nullptr);
  QZObjectBase* obj = result.kind == VALUE_OBJECT ? result.pObj : nullptr;
  auto is = [text](const char* command, size_t n) { return std::strncmp(text, command, n) == 0; };
  if (is("DumpMemory", 6)) {
    if (obj != nullptr) MemoryManager::DumpMemory(AddEntryToStruct, obj);
  } else if (is("CheckGLError", 12)) {
    GLenum code = g_GraphicsInitialised ? glGetError() : GL_NO_ERROR;
    if (code != GL_NO_ERROR) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", text, code);
  } else if (is("VMTraceOn", 9)) {
    g_fVMDebug = true;
  } else if (is("VMTraceOff", 10)) {
    g_fVMDebug = false;
  } else if (is("VMBadRefsIgnore", 15)) {
    g_fJSIgnoreBadRefs = true;
  } else if (is("VMBadRefsCrash", 14)) {
    g_fJSIgnoreBadRefs = false;
  } else if (is("MultithreadGCOn", 15)) {
    g_TargetMultithreadedGC = true;
  } else if (is("MultithreadGCOff", 15)) {
    g_TargetMultithreadedGC = false;
  } else if (is("OutputDebugOn", 13)) {
    g_OutputDebugOutput = true;
  } else if (is("OutputDebugOff", 14)) {
    g_OutputDebugOutput = false;
  } else if (is("BreakOnError", 12)) {
    g_ForceBreakOnError = true;
  } else if (is("ResourceCounts", 14)) {
    ResourceCounts(obj);
  }
}

// ---- Alarms, speed and options ------------------------------------------------------------------

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) self->SetTimer(QZGetInt32(args, 0), QZGetInt32(args, 1));
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  int n = QZGetInt32(args, 0);
  Result_Real(result, self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE ? self->GetTimer(n) : -1);
}

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  double value = QZGetReal(args, 0);
  int type = QZGetInt32(args, 1);
  if (value < 0.0) {
    QZError("game_set_speed() - game time can't run backwards");
    return;
  }
  if (value == 0.0) g_GameTimer.SetFrameRate(0.0);
  else if (type == 0) g_GameTimer.SetFrameRate(value);
  else if (type == 1) g_GameTimer.SetFrameRate(1000000.0 / value);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int type = QZGetInt32(args, 0);
  if (g_GameTimer.m_FrameRate <= 0.0) {
    Result_Real(result, 0.0);
    return;
  }
  double fps = g_GameTimer.GetFPS();
  Result_Real(result, type == 0 ? fps : 1000000.0 / fps);
}

void F_ExtensionGetString(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  QZCreateString(&result, "");
  if (argc != 2) {
    QZError("extension_get_string() - should be passed two parameters");
    return;
  }
  // No options-file reader exists yet, so no extension section can be found.
  QZError("extension_get_string() - Extension not found, extension name not listed with options");
}

struct Entry {
  const char* name;
  TRoutine handler;
  int argc;
};

const Entry kEventRows[] = {
    {"event_inherited", F_EventInherited, 0}, {"event_perform", F_EventPerform, 2},
    {"event_perform_async", F_EventPerformAsync, 2}, {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventObject, 3},
};
const Entry kExternalRows[] = {
    {"external_define", F_ExternalDefine, -1}, {"external_call", F_ExternalCall, -1}, {"external_free", F_ExternalFree, 1},
};
// The platform's window rows: the main window and the view's OpenGL context as pointer values.
void ResultPointer(RValue& result, void* pointer) {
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

const Entry kWindowRows[] = {{"window_handle", F_WindowHandle, 0}, {"window_device", F_WindowD3DDevice, 0}};
const Entry kClipboardRows[] = {
    {"clipboard_has_text", F_ClipboardHasText, 0}, {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};
const Entry kDebugRows[] = {
    {"show_debug_message", F_ShowDebugMessage, 1}, {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"debug_event", F_DebugEvent, 1},
};
const Entry kAlarmRows[] = {{"alarm_set", F_AlarmSet, 2}, {"alarm_get", F_AlarmGet, 1}};
const Entry kSpeedRows[] = {
    {"game_set_speed", F_GameSetSpeed, 2}, {"game_get_speed", F_GameGetSpeed, 2},
    {"extension_get_string", F_ExtensionGetString, 2},
};

template <size_t N>
void Register(const Entry (&rows)[N]) {
  for (const Entry& e : rows) Function_Add(e.name, e.handler, e.argc, true);
}

}  // namespace

void ShowDebugMessage(const char* text) {
  size_t length = std::strlen(text);
  if (length <= 1024) {
    rel_csol->Output("%s\n", text);
    return;
  }
  char piece[1024];
  while (length > 1023) {
    std::memcpy(piece, text, 1023);
    piece[1023] = '\0';
    rel_csol->Output("%s", piece);
    text += 1023;
    length -= 1023;
  }
  rel_csol->Output("%s\n", text);
}

void InitActionFunctions() {}

void InitMiscFunctions() {
  // The interpreter's call stack, image writing's gif rows and the date rows register at their
  // places here once their units exist.
  Register(kEventRows);
  if (!g_SteamWorkshop) Register(kExternalRows);
  Register(kWindowRows);
  Register(kDebugRows);
  Register(kAlarmRows);
  InitMiscVariableFunctions();
  if (g_isVesk) InitGCFunctions();
  Register(kClipboardRows);
  Register(kSpeedRows);
}

void QZKQL_event_inherited(CInstance* self, CInstance* other) { EventInherited(self, other); }
void QZKQL_event_perform(CInstance* self, CInstance* other, int type, int subtype) {
  Perform_Event(self, other, type, subtype);
}
void QZKQL_event_perform_async(CInstance*, CInstance*, int type, int map) { CreateAsynEventWithDSMap(map, type); }
void QZKQL_event_user(CInstance* self, CInstance* other, int n) {
  Perform_Event(self, other, ev_other, kUserEventBase + n);
}
void QZKQL_event_object(CInstance* self, CInstance* other, int object, int type, int subtype) {
  Perform_Event_Object(self, other, object, type, subtype);
}
void QZKQL_show_debug_message(const QZRValue& value) { ShowDebugValue(&value); }
