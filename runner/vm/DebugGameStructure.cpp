// The debugger link's game structure: code entries, objects and their events, scripts, built-in
// function and instance-variable names, room and instance creation code, and timelines, each
// section opened by its four-letter tag; see DebugState.h. It is built anew for every request from
// the tables as they are; the IDE learns every code block's address here and later names code
// positions and breakpoints by it.
#include <cstring>

#include "core/Console.h"
#include "core/Function.h"
#include "core/ScriptTable.h"
#include "core/VariableNames.h"
#include "core/WorldConstants.h"
#include "data/Buffer.h"
#include "data/DataFileBase.h"
#include "room/Room.h"
#include "room/RoomRecords.h"
#include "run/Code.h"
#include "run/DebugInfoTexts.h"
#include "run/Event.h"
#include "run/Object.h"
#include "run/VMBuffer.h"
#include "assets/TimeLine.h"
#include "vm/DebugState.h"
#include "vm/DebugWire.h"

namespace {

// Sent right after the VER_ tag, ahead of the platform id, so the reader can tell which section
// layout follows.
constexpr uint32_t kStructureVersion = 16;
// The platform id the shell reports on this platform (Zuva_GetPlatform_DoWork, a layer above).
constexpr uint32_t kPlatformId = 1;

// Packs the four characters into one value, first character in the top byte: Tag("CODE") is
// 0x434F4445. The fifth array element, the terminator, is never read.
constexpr uint32_t Tag(const char (&name)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8) | static_cast<uint8_t>(name[3]);
}

// Null when the entry or its VM code is missing, and dbgwire::Address then writes a null address,
// so callers need not test first.
const uint8_t* Block(const CCode* code) {
  return code != nullptr && code->m_pVMCode != nullptr ? code->m_pVMCode->pCode : nullptr;
}

// u32 index and u64 block of a code entry.
void WriteCode(Buffer_Standard* out, const CCode* code) {
  dbgwire::U32(out, static_cast<uint32_t>(code->m_index));
  dbgwire::Address(out, Block(code));
}

// Walks the global CCode list in link order. The count is only known at the end, so it is patched
// into the placeholder. `written` grows in the loop header, so every entry is counted, even one
// whose name is null.
void AddVMCodeBuffers(Buffer_Standard* out) {
  dbgwire::U32(out, Tag("CODE"));
  const int at = dbgwire::Placeholder(out);
  int written = 0;
  for (const CCode* code = CCode::ms_pFirst; code != nullptr; code = code->m_pNext, ++written) {
    dbgwire::U32(out, static_cast<uint32_t>(code->m_index));
    dbgwire::String(out, code->m_pName);
  }
  dbgwire::PatchU32(out, at, static_cast<uint32_t>(written));
  dbg_csol->Output("%d code buffers added (%d)\n", written, out->m_Seek);
}

// Each non-empty hash slot's position goes out as the object's index. Only the solid, visible and
// persistent bits of the flags are sent.
void TraverseObjects(Buffer_Standard* out) {
  dbgwire::U32(out, Tag("OBJ_"));
  const int at = dbgwire::Placeholder(out);
  uint32_t objects = 0;
  for (int index = 0; index < g_ObjectHash.m_capacity; ++index) {
    const CObjectKQ* object = g_ObjectHash.m_pItems[index];
    if (object == nullptr) continue;
    ++objects;
    dbgwire::U32(out, static_cast<uint32_t>(index));
    dbgwire::U32(out, object->m_objFlags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT));
    for (int32_t v : {object->m_spriteindex, object->m_maskindex, object->m_depth, object->m_parentindex})
      dbgwire::U32(out, static_cast<uint32_t>(v));
    dbgwire::String(out, object->m_pName);
    const CEventMap* events = object->m_pEventsMap;
    // Every object writes EVENT_TYPE_COUNT groups, each with its own patched count, even without
    // an event map (all counts 0). Every group scans the whole bucket array, so the cost is
    // buckets × types per object.
    for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
      const int group = dbgwire::Placeholder(out);
      uint32_t count = 0;
      for (int32_t b = 0; events != nullptr && b < events->m_numBuckets; ++b) {
        const CEventMap::Element& e = events->m_pBuckets[b];
        // A key holds the event type in its high 32 bits and the subtype, which is what gets
        // written, in the low 32. Empty buckets (hash 0) and events without code are left out.
        if (e.hash == 0 || static_cast<int>(e.k >> 32) != type || e.v == nullptr || e.v->m_pCode == nullptr) continue;
        dbgwire::U32(out, static_cast<uint32_t>(e.k));
        WriteCode(out, e.v->m_pCode);
        dbgwire::String(out, e.v->m_pCode->m_pName);
        ++count;
      }
      dbgwire::PatchU32(out, group, count);
    }
  }
  dbgwire::PatchU32(out, at, objects);
}

void AddScripts(Buffer_Standard* out) {
  dbgwire::U32(out, Tag("SCRT"));
  // Every slot of the script table gets an entry, even an empty one, so the written count always
  // matches the entries that follow.
  dbgwire::U32(out, static_cast<uint32_t>(Script_Main_number));
  for (int i = 0; i < Script_Main_number; ++i) {
    const CScript* script = Script_Main_items[i];
    const CCode* code = script != nullptr ? script->m_pCode : nullptr;
    if (script == nullptr || script->m_codeIndex == -1) {
      dbgwire::U32(out, 0xFFFFFFFFu);
    } else {
      // The top bit of the code index is cleared. The second address is the script's entry point
      // inside its block. Both addresses are null when the script has no block.
      dbgwire::U32(out, static_cast<uint32_t>(script->m_codeIndex) & 0x7FFFFFFFu);
      const uint8_t* block = Block(code);
      dbgwire::Address(out, block);
      dbgwire::Address(out, block != nullptr ? block + code->m_startOffset : nullptr);
    }
    dbgwire::String(out, Script_Main_names != nullptr ? Script_Main_names[i] : nullptr);
  }
}

void AddFunctionNames(Buffer_Standard* out) {
  dbgwire::U32(out, Tag("FUNC"));
  // Function names go out by position, so the IDE matches them by their index in the_functions.
  dbgwire::U32(out, static_cast<uint32_t>(the_numb));
  for (int i = 0; i < the_numb; ++i) dbgwire::String(out, the_functions[i].f_name);
  const int at = dbgwire::Placeholder(out);
  uint32_t names = 0;
  for (int slot = 0; slot < g_VarNamesInstance.m_capacity; ++slot) {
    const char* name = g_VarNamesInstance.m_pItems[slot];
    if (name == nullptr) continue;
    // Only occupied slots are sent, each as base plus slot. Slot 3 goes out as
    // VARIABLE_ID_INSTANCE_BASE + 3.
    dbgwire::S32(out, VARIABLE_ID_INSTANCE_BASE + slot);
    dbgwire::String(out, name);
    ++names;
  }
  dbgwire::PatchU32(out, at, names);
}

void AddCreationCode(Buffer_Standard* out) {
  dbgwire::U32(out, Tag("CCOD"));
  const int rooms = Room_Number();
  dbgwire::U32(out, static_cast<uint32_t>(rooms));
  // This counter is not reset per room. If room 0 has two instance creation codes, they get names
  // 0 and 1, and room 1's first gets 2.
  uint32_t written = 0;  // instance creation codes so far, across rooms: the debug name's number
  for (int r = 0; r < rooms; ++r) {
    CRoom* room = Room_Data(r);
    const char* name = nullptr;
    if (room != nullptr && room->m_pWADRoom != nullptr) {
      bool ok = true;
      name = WAD_String(room->m_pWADRoom->name, ok);
    }
    dbgwire::String(out, name);
    // A room without code writes 0xFFFFFFFF in place of the index and sends no address.
    if (room != nullptr && room->m_pCode != nullptr)
      WriteCode(out, room->m_pCode);
    else
      dbgwire::U32(out, 0xFFFFFFFFu);
    const int at = dbgwire::Placeholder(out);
    uint32_t count = 0;
    auto* list = room != nullptr ? room->m_pStorageInstances : nullptr;
    for (int64_t i = 0; list != nullptr && i < list->m_count; ++i) {
      const QZRoomInstance* inst = list->Records()[i];
      // Instances with a negative id, or with no creation code, are skipped. They take no number
      // from `written`.
      if (inst == nullptr || inst->id < 0 || inst->creationCode < 0) continue;
      const CCode* code = Code_GetEntry(inst->creationCode);
      if (code == nullptr || code->m_index == -1) continue;
      WriteCode(out, code);
      dbgwire::String(out, GetDebugInstanceName(written++));
      dbgwire::U32(out, static_cast<uint32_t>(inst->id));
      ++count;
    }
    dbgwire::PatchU32(out, at, count);
  }
}

void AddTimelineCode(Buffer_Standard* out) {
  dbgwire::U32(out, Tag("TMLN"));
  const int timelines = TimeLine_Number();
  dbgwire::U32(out, static_cast<uint32_t>(timelines));
  for (int t = 0; t < timelines; ++t) {
    dbgwire::String(out, TimeLine_Name(t));
    const CTimeLine* timeline = TimeLine_Data(t);
    const int moments = timeline != nullptr ? timeline->GetCount() : 0;
    dbgwire::U32(out, static_cast<uint32_t>(moments));
    for (int m = 0; m < moments; ++m) {
      dbgwire::U32(out, static_cast<uint32_t>(timeline->GetStep(m)));
      const uintptr_t slot = timeline->GetEvent(m);
      const CCode* code = nullptr;
      int index = -1;
      // A set low bit marks a script index in the upper bits: slot 7 means script 3. Otherwise the
      // slot is the CEvent pointer itself, and a null pointer yields no code.
      if ((slot & 1) != 0) {
        const CScript* script = Script_Data(static_cast<int>(slot >> 1));
        if (script != nullptr) {
          code = script->m_pCode;
          index = script->m_codeIndex;
        }
      } else if (const auto* event = reinterpret_cast<const CEvent*>(slot); event != nullptr && event->m_pCode) {
        code = event->m_pCode;
        index = code->m_index;
      }
      // A moment with no code found writes index 0xFFFFFFFF and a null address.
      dbgwire::U32(out, static_cast<uint32_t>(index));
      dbgwire::Address(out, Block(code));
    }
  }
}

}  // namespace

// The sections follow in this fixed order after the VER_ header. Each section starts with its tag,
// so a reader can check it is in step.
void Debug_WriteGameStructure(Buffer_Standard* out) {
  dbgwire::U32(out, Tag("VER_"));
  dbgwire::U32(out, kStructureVersion);
  dbgwire::U32(out, kPlatformId);
  AddVMCodeBuffers(out);
  TraverseObjects(out);
  AddScripts(out);
  AddFunctionNames(out);
  AddCreationCode(out);
  AddTimelineCode(out);
}
