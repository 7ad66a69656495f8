// The debugger link's runtime state: the update's body while paused and while running, the call
// stack, the structure counts, the room's instance ids, the render state and the surface list; see
// DebugState.h.
#include "core/DebuggerOutput.h"
#include "core/Error.h"
#include "core/HeapFigures.h"
#include "core/InternalCheck.h"
#include "core/Interpreter.h"
#include "core/ScriptObject.h"
#include "data/Buffer.h"
#include "data/DS_Tables.h"
#include "draw/Colour.h"
#include "draw/Surface.h"
#include "draw/SurfaceVisit.h"
#include "draw/TextureTable.h"
#include "render/RenderStateManager.h"
#include "room/Room.h"
#include "run/Instance.h"
#include "run/VariableGlobalBuiltIn.h"
#include "run/VMBuffer.h"
#include "vm/DebugState.h"
#include "vm/DebugWire.h"

namespace {

// Caps the call headers walked in one exec frame, so a wrong retCount or a long chain cannot stall
// the reply.
constexpr int kMaxCallsPerFrame = 100;

// One past the last byte of the frame's stack area.
uint8_t* StackTop(const VMExec* e) { return e->pStack + e->stackSize; }

// count values from args, when they lie inside the frame's stack area (a header only names
// positions in the frame's own stack); none otherwise.
void WriteArguments(Buffer_Standard* out, const VMExec* e, const RValue* args, int count) {
  const auto* begin = reinterpret_cast<const uint8_t*>(args);
  // Each value is taken as 16 bytes. With count 3, all 48 bytes must lie between pStack and
  // StackTop. A count of 0 or less writes a count of 0 and no values.
  const bool inside = count > 0 && begin >= e->pStack &&
                      begin + 16 * static_cast<int64_t>(count) <= StackTop(e);
  dbgwire::U32(out, inside ? static_cast<uint32_t>(count) : 0u);
  if (!inside) return;
  for (int i = 0; i < count; ++i) VM::WriteRValueToBuffer(&args[i], out);
}

void WriteEntry(Buffer_Standard* out, const VMExec* e, const VMBuffer* block, int offset, QZObjectBase* self,
                QZObjectBase* other, const RValue* args, int argCount, QZObjectBase* locals) {
  dbgwire::Address(out, block != nullptr ? block->pCode : nullptr);
  dbgwire::U32(out, static_cast<uint32_t>(offset));
  VM::WriteInstanceID(out, self);
  VM::WriteInstanceID(out, other);
  WriteArguments(out, e, args, argCount);
  // The locals are always listed, whatever the request flags.
  VM::GetLocalVariables(out, locals, true, 0);
}

// The header above h in its frame, or null past the frame's base (or outside its stack area).
const VMCallFrame* CallerHeader(const VMExec* e, const VMCallFrame* h) {
  const VMCallFrame* caller = VM_CallerHeader(h);
  // The whole caller header must fit below the stack top, not just its start.
  if (caller == nullptr || reinterpret_cast<const uint8_t*>(caller + 1) > StackTop(e)) return nullptr;
  return caller;
}

}  // namespace

namespace VM {

void WriteCallStack(Buffer_Standard* out, VMExec* frame, bool enabled) {
  if (!enabled) {
    // The all-ones word marks a disabled call stack, which differs from an empty one (count 0).
    dbgwire::U32(out, 0xFFFFFFFFu);
    return;
  }
  // The current arguments come first. The count is 0 when there is no Argument array or the count
  // is not positive, matching the guarded loop below.
  dbgwire::U32(out, static_cast<uint32_t>(g_ArgumentCount > 0 && Argument != nullptr ? g_ArgumentCount : 0));
  if (Argument != nullptr)
    for (int i = 0; i < g_ArgumentCount; ++i) WriteRValueToBuffer(&Argument[i], out);
  const int at = dbgwire::Placeholder(out);
  uint32_t entries = 0;
  for (const VMExec* e = frame; e != nullptr; e = e->pPrev) {
    // The innermost frame's own position is already in GetRuntimeState's header, so only outer
    // exec frames get an entry of their own. Every frame, the innermost included, then lists its
    // call headers.
    if (e != frame) {
      WriteEntry(out, e, e->pBuffer, e->offs, e->pSelf, e->pOther, e->pArgs, e->argCount, e->pLocals);
      ++entries;
    }
    const int limit = e->retCount < kMaxCallsPerFrame ? e->retCount : kMaxCallsPerFrame;
    const VMCallFrame* h = e->pBP;
    for (int i = 0; i < limit && h != nullptr && h->pBuffer != nullptr; ++i) {
      // A header without the frame marker fails the internal check before it is used.
      if (h->marker != VM_FRAME_MARKER) QZInternalCheckFailed("marker == 0xAABBCCDD", __FILE__, __LINE__);
      // The caller's arguments lie directly above its header.
      const VMCallFrame* caller = CallerHeader(e, h);
      const auto* args = caller != nullptr ? reinterpret_cast<const RValue*>(caller + 1) : nullptr;
      WriteEntry(out, e, h->pBuffer, h->retOffs, h->pSelf, h->pOther, args, h->argCount, h->pLocals);
      ++entries;
      h = caller;
    }
  }
  dbgwire::PatchU32(out, at, entries);
}

void GetStructureCounts(Buffer_Standard* out) {
  using namespace Function_Data_Structures;
  // The counts go out as list, stack, map, queue, priority, grid. This differs from the
  // eDebugStructure order.
  for (int n : {listnumb, stacknumb, mapnumb, queuenumb, prionumb, gridnumb}) dbgwire::U32(out, static_cast<uint32_t>(n));
}

void GetAllInstanceIDs(Buffer_Standard* out, bool enabled) {
  const int at = dbgwire::Placeholder(out);
  if (!enabled || Run_Room == nullptr) return;
  uint32_t count = 0;
  // Pairs of id and object index, in the order of the room's active list.
  for (CInstance* in = Run_Room->m_Active.m_pFirst; in != nullptr; in = in->i_pNext) {
    dbgwire::U32(out, static_cast<uint32_t>(in->i_id));
    dbgwire::U32(out, static_cast<uint32_t>(in->i_objindex));
    ++count;
  }
  dbgwire::PatchU32(out, at, count);
}

void WriteRenderStates(Buffer_Standard* out, bool enabled) {
  if (!enabled) {
    // Disabled writes a single 0 and none of the state words below.
    dbgwire::U32(out, 0);
    return;
  }
  dbgwire::U32(out, 38);
  g_States.WriteStatesToBuffer(out);
  dbgwire::U32(out, GR_Draw_Get_Color());
  dbgwire::U32(out, static_cast<uint32_t>(Draw_Alpha));
  dbgwire::U32(out, 0);
}

void GetRuntimeState(Buffer_Standard* out, int flags) {
  // Without executing byte code, the frame fields collapse into one all-ones u64. Nothing else
  // from the frame is written, and the sections from the globals on still follow.
  if (VMExec* e = g_pCurrentExec) {
    dbgwire::Address(out, e->pCode);
    dbgwire::U32(out, static_cast<uint32_t>(e->offs));
    WriteInstanceID(out, e->pSelf);
    WriteInstanceID(out, e->pOther);
    GetLocalVariables(out, e->pLocals, (flags & kDebugStateLocals) != 0, 0);
    // The built-in list is sent only when asked for and self is an instance. Otherwise a 0 stands
    // in for it.
    if ((flags & kDebugStateSelf) != 0 && e->pSelf != nullptr && e->pSelf->m_kind == OBJECT_KIND_INSTANCE) {
      dbgwire::U32(out, 1);
      WriteInstanceBuiltInVariables(out, static_cast<CInstance*>(e->pSelf));
    } else {
      dbgwire::U32(out, 0);
    }
    WriteCallStack(out, e, (flags & kDebugStateCallStack) != 0);
  } else {
    dbgwire::U64(out, ~uint64_t{0});
  }
  GetGlobalVariables(out, (flags & kDebugStateGlobals) != 0);
  // The output and the error message are cleared once written, so each appears in only one update.
  Debug_WriteOutput(out);
  GetStructureCounts(out);
  GetAllInstanceIDs(out, (flags & kDebugStateInstanceIds) != 0);
  WriteRenderStates(out, (flags & kDebugStateRenderState) != 0);
  Debug_WriteSurfaceIds(out, (flags & kDebugStateSurfaces) != 0);
  Debug_WriteErrorMessage(out);
}

// While running, only the globals, structure counts and instance ids are sent. No frame, output,
// render state, surfaces or error go out.
void GetRuntimeStateRealtime(Buffer_Standard* out, int flags) {
  GetGlobalVariables(out, (flags & kDebugStateGlobals) != 0);
  GetStructureCounts(out);
  GetAllInstanceIDs(out, (flags & kDebugStateInstanceIds) != 0);
}

}  // namespace VM

void Debug_WriteSurfaceIds(Buffer_Standard* out, bool enabled) {
  // Disabled writes both counts as 0 with no entries after them.
  if (!enabled) {
    dbgwire::U32(out, 0);
    dbgwire::U32(out, 0);
    return;
  }
  const int at = dbgwire::Placeholder(out);
  // The second count's slot, patched at at + 4 once the surfaces are counted. The first count sits
  // in the placeholder's four bytes.
  dbgwire::U32(out, 0);
  uint32_t textures = 0;
  for (int i = 0; i < tex_numb; ++i) {
    if (tex_textures[i] == nullptr || !tex_textures[i]->m_InUse) continue;
    dbgwire::S32(out, i);
    ++textures;
  }
  uint32_t surfaces = 0;
  auto visit = [&](const RSurface& s) {
    dbgwire::S32(out, s.m_ID);
    dbgwire::S32(out, s.m_Texture);
    ++surfaces;
  };
  GR_Surface_ForEach(visit);
  dbgwire::PatchU32(out, at, textures);
  dbgwire::PatchU32(out, at + 4, surfaces);
}

void Debug_WriteOutput(Buffer_Standard* out) {
  dbgwire::String(out, Debug_GetBufferedOutput());
  // Cleared only after the text has been copied into the reply.
  Debug_ClearBufferedOutput();
}

void Debug_WriteErrorMessage(Buffer_Standard* out) {
  dbgwire::String(out, g_pszDebuggerErrorMsg != nullptr ? g_pszDebuggerErrorMsg : "");
  // Forgetting the message means the next reply sends an empty string unless a new error is
  // raised.
  g_pszDebuggerErrorMsg = nullptr;
}
