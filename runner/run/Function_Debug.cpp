// The debug rows of the miscellaneous family; see Function_Debug.h.
#include "run/Function_Debug.h"

#include <cstdio>
#include <cstring>

#include "audio/AudioEmitter.h"
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/DebuggerTags.h"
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
#include "particles/ParticleCounts.h"
#include "motion/Path.h"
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

// Starts false; debug_event sets it for a text beginning "VMBadRefsIgnore" and clears it for one
// beginning "VMBadRefsCrash".
bool g_fJSIgnoreBadRefs = false;
// Starts false and is only ever set here, by debug_event with "BreakOnError"; nothing in this file
// clears it.
bool g_ForceBreakOnError = false;

namespace {

// ---- Debug ------------------------------------------------------------------------------------

// The text of a value: its own text for a string, else its text form in a buffer the caller frees.
const char* ValueText(const RValue* value, char** owned) {
  *owned = nullptr;
  // A string hands back its own text and leaves owned null, so nothing is allocated; a string with
  // no text object reads as empty.
  if (value->kind == VALUE_STRING) {
    const char* text = value->pRefString != nullptr ? value->pRefString->get() : nullptr;
    return text != nullptr ? text : "";
  }
  int capacity = 256;
  // Any other kind is written into a fresh 256-byte buffer; STRING_RValue gets the buffer and its
  // capacity by address, so the pointer left in buf after the call is the one returned and handed
  // over as owned.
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
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Message, "%s", text);
  // Freed only after both the console and the tag have used the text.
  MemoryManager::Free(owned);
}

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int, RValue* args) { ShowDebugValue(&args[0]); }

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Only bit 0x2 of the display flags changes; the other bits keep their value.
  if (QZGetBool(args, 0)) GraphicsPerf::ms_DisplayFlags |= 0x2u;
  else GraphicsPerf::ms_DisplayFlags &= ~0x2u;
}

void AddEntryToStruct(void* user, const char* name, long long value) {
  // DumpMemory's callback: user is the struct debug_event made, and each reported name becomes one
  // of its members.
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
    // count returns the live entries and writes the table size through its argument; e.g. 3 live
    // lists in a table of 8 print "DS Lists: 3" and add listCount 3 and listMaxIndex 8.
    int live = k.count(size);
    dbg_csol->Output(k.line, live);
    if (result == nullptr) return;
    result->Add(k.countName, live, 7);
    result->Add(k.maxName, size, 7);
  };
  dbg_csol->Output("Resource Counts\n");
  for (const TableKind& k : tables) table(k);
  // The instance line appears only when Run_Room is set.
  if (Run_Room != nullptr) dbg_csol->Output("Instances: %d\n", Run_Room->m_Active.m_Count);
  dbg_csol->Output("Sprites: %d\n", CountSprites());
  dbg_csol->Output("Surfaces: %d\n", GR_Surface_Count());
  dbg_csol->Output("Paths: %d\n", CountPaths());
  // Buffers go through the same lambda, so they also get struct members, yet they keep their place
  // between Paths and Fonts in the printed list.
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
  // Every text is logged first, whether or not it is a known command.
  memLogEvent("%s", text);
  // The result is a new plain struct, whatever the command.
  QZObjectBase* obj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  // The old result is released and the new struct put in place before the constructor runs on
  // result.
  FREE_RValue__Pre(&result);
  result.pObj = obj;
  result.flags = 0;
  result.kind = VALUE_OBJECT;
  JS_GenericObjectConstructor(result, self, other, 0, nullptr);
  // Each command is a prefix test of the given length, so trailing text is allowed: "CheckGLError
  // after blit" matches, and its whole text appears in the error line.
  auto is = [text](const char* command, size_t n) { return std::strncmp(text, command, n) == 0; };
  if (is("DumpMemory", 6)) {
    if (obj != nullptr) MemoryManager::DumpMemory(AddEntryToStruct, obj);
  } else if (is("CheckGLError", 12)) {
    const uint32_t code = Graphics::TakeError();
    // Printed only for a nonzero code, as at least four hex digits, e.g. 1282 shows as 0x0502.
    if (code != 0) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", text, code);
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
  // The tag goes out for every text, unknown ones included.
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Message, "%s", text);
}

// The compiled code's call trace, innermost first: "name:line" (line counted from 1), the bare
// name for an entry without a line; at most the argument's count of entries (100 without one).
// The array ends with one more element, the real 0.
void F_VMGetCallStack(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // A count of 0 or less gives no frames, only the closing 0.
  const int maxDepth = argc > 0 ? QZGetInt32(args, 0) : 100;
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  FREE_RValue(&result);
  result.pRefArray = array;
  result.flags = 0;
  result.kind = VALUE_ARRAY;
  int count = 0;
  // Walks the linked entries from the head and stops at the end of the list or after maxDepth
  // entries.
  for (const SQZStackTrace* e = g_ppQZStackTrace != nullptr ? *g_ppQZStackTrace : nullptr;
       e != nullptr && count < maxDepth; e = e->pNext) {
    // Names too long for the buffer are cut short by snprintf.
    char entry[1100];
    const char* name = e->pName != nullptr ? e->pName : "";
    if (e->line < 0)
      std::snprintf(entry, sizeof entry, "%s", name);
    else
      std::snprintf(entry, sizeof entry, "%s:%d", name, e->line + 1);
    QZRValue text(entry);
    // count++ keeps the indices dense from 0 upward and leaves count at the number of frames
    // written.
    SET_RValue_Array(&result, &text, nullptr, count++);
  }
  QZRValue end(0.0);
  // The 0 lands at index count, so three frames make an array of four and an empty trace gives
  // [0].
  SET_RValue_Array(&result, &end, nullptr, count);
}

struct Entry {
  const char* name;
  TRoutine handler;
  int argc;
};

// Each row holds the script name, the handler and the argument count passed to Function_Add;
// debug_get_callstack is registered with 0 yet reads an optional depth.
const Entry kDebugRows[] = {
    {"show_debug_message", F_ShowDebugMessage, 1}, {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"debug_event", F_DebugEvent, 1},    {"debug_get_callstack", F_VMGetCallStack, 0},
};

template <size_t N>
void Register(const Entry (&rows)[N]) {
  for (const Entry& e : rows) Function_Add(e.name, e.handler, e.argc, true);
}

}  // namespace

void ShowDebugMessage(const char* text) {
  size_t length = std::strlen(text);
  // Text of up to 1024 bytes goes out in one call with its newline.
  if (length <= 1024) {
    rel_csol->Output("%s\n", text);
    return;
  }
  char piece[1024];
  // Longer text goes out in 1023-byte pieces without newlines, and the rest with one: 2500 bytes
  // print 1023, then 1023, then 454 and the newline.
  while (length > 1023) {
    std::memcpy(piece, text, 1023);
    // piece holds 1023 bytes plus the terminator that the %s output needs.
    piece[1023] = '\0';
    rel_csol->Output("%s", piece);
    text += 1023;
    length -= 1023;
  }
  rel_csol->Output("%s\n", text);
}

void InitDebugFunctions() { Register(kDebugRows); }

// Shares ShowDebugValue with show_debug_message, so the tag and the freeing behave the same.
void QZKQL_show_debug_message(const QZRValue& value) { ShowDebugValue(&value); }
