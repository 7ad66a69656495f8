// The debugger link's requests: dispatch by command, the data requests (alone or batched in one
// packet) with their replies built in the connection's reply buffer, the ping, the breakpoint list
// and the debug-info file. See DebuggerLink.h.
//
// A request is outside input: its parameters are read within the packet only, and a request
// shorter than its parameters is logged and answered with nothing. Breakpoint addresses are taken
// only when they name an instruction word of a loaded byte-code block, since a breakpoint writes
// into the word it names.
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/DebuggerOutput.h"
#include "core/DebuggerTags.h"
#include "core/HeapFigures.h"
#include "core/MemoryManager.h"
#include "core/Profiler.h"
#include "core/RuntimeMode.h"
#include "data/Buffer.h"
#include "net/DebuggerLink.h"
#include "net/qzServer.h"
#include "net/qzSocket.h"
#include "run/Code.h"
#include "run/DataFile.h"
#include "run/VMBuffer.h"
#include "run/MainLoop.h"
#include "run/RunGlobals.h"
#include "run/ShellHooks.h"
#include "net/DebugRequest.h"
#include "vm/DebugState.h"
#include "vm/DebugWire.h"
#include "vm/VMDebug.h"

namespace {

// The reply header's size word is written as 0 and patched once the body is there.
void BeginReply(Buffer_Standard* reply, bool withCommand, uint32_t command) {
  reply->Seek(0, 0);
  dbgwire::U32(reply, kDebugReplyMagic);
  dbgwire::U32(reply, 0);
  if (withCommand) dbgwire::U32(reply, command);
}

void SendReply(qzSocket* client, Buffer_Standard* reply) {
  const int size = reply->m_Seek;
  dbgwire::PatchU32(reply, 4, static_cast<uint32_t>(size));
  client->Write(reply->m_pData, static_cast<unsigned>(size));
}

bool Debug_GetPing(DebugRequest& request, Buffer_Standard* reply) {
  uint32_t token = 0;
  int32_t flags = 0;
  if (!request.Read(&token) || !request.Read(&flags)) return false;
  dbgwire::U32(reply, Run_Paused ? 1 : 0);
  dbgwire::U32(reply, token);
  if (g_isVesk) {
    const int samples = g_DebugFPSSamples != nullptr ? g_DebugFPSCount : 0;
    dbgwire::U32(reply, static_cast<uint32_t>(samples));
    for (int i = 0; i < samples; ++i) dbgwire::Put<float>(reply, g_DebugFPSSamples[i]);
    dbgwire::S32(reply, Fps);
  } else {
    // Paused frames are not counted: with none since the last ping the average is 0.
    dbgwire::S32(reply, g_DebugFPSCount > 0 ? static_cast<int32_t>(g_DebugFPSTotal / static_cast<float>(g_DebugFPSCount)) : 0);
    g_DebugFPSTotal = 0.0f;
  }
  g_DebugFPSCount = 0;
  Debug_WriteMemory(reply);
  if (g_isVesk) {
    dbgwire::Put<uint16_t>(reply, g_DebugTagCount);
    for (int i = 0; i < g_DebugTagCount; ++i) {
      dbgwire::Put<uint16_t>(reply, static_cast<uint16_t>(g_DebugTags[i].kind));
      dbgwire::String(reply, g_DebugTags[i].text);
    }
    Debug_FreeTags();
    g_DebugTagCount = 0;
    g_bDebugTagsOverflowed = false;
  }
  dbgwire::String(reply, Debug_GetBufferedOutput());
  Debug_ClearBufferedOutput();
  g_Profiler.Enable((flags & 1) != 0);
  g_bRoomSpeedSync = (flags & 2) == 0;
  g_Profiler.WriteProfileData(reply);
  return true;
}

// One data request's body; false when the request ran out of parameters.
bool Debug_ReadCommand(int command, Buffer_Standard* reply, DebugRequest& request) {
  switch (command) {
    case eNetworkCommand_Ping:
      return Debug_GetPing(request, reply);
    case eNetworkCommand_Instances:
      return Debug_GetInstances(request, reply);
    case eNetworkCommand_Structs:
      return Debug_GetJSInstances(request, reply);
    case eNetworkCommand_Watches:
      return Debug_GetWatches(request, reply);
    case eNetworkCommand_Update:
      return Debug_GetUpdate(request, reply);
    case eNetworkCommand_Arrays:
      return Debug_GetArrays(request, reply);
    case eNetworkCommand_Structures:
      return Debug_GetStructures(request, reply);
    case eNetworkCommand_Buffers:
      return Debug_GetBuffers(request, reply);
    case eNetworkCommand_PokeStructure:
      return Debug_PokeStructure(request, reply);
    case eNetworkCommand_Textures:
      return Debug_GetTextures(request, reply);
    case eNetworkCommand_SelectedInstance:
      dbgwire::U32(reply, 0xFFFFFFFFu);  // no instance is selected
      return true;
    default:
      dbg_csol->Output("Debug_ReadCommand: unknown command %d\n", command);
      return true;
  }
}

void Debug_GetData(int command, qzSocket* client, Buffer_Standard* reply, const unsigned char* packet, int size) {
  DebugRequest request(packet, size);
  BeginReply(reply, true, static_cast<uint32_t>(command));
  bool whole = true;
  if (command == eNetworkCommand_Batch) {
    int32_t count = 0;
    whole = request.Read(&count);
    if (whole) dbgwire::U32(reply, static_cast<uint32_t>(count));
    for (int32_t i = 0; whole && i < count; ++i) {
      int32_t sub = 0;
      whole = request.Read(&sub);
      if (!whole) break;
      dbgwire::U32(reply, static_cast<uint32_t>(sub));
      whole = Debug_ReadCommand(sub, reply, request);
    }
  } else {
    whole = Debug_ReadCommand(command, reply, request);
  }
  if (!whole) {
    dbg_csol->Output("Debugger request %d shorter than its parameters\n", command);
    return;
  }
  SendReply(client, reply);
}

// Whether word starts an instruction of a code entry's decoded byte-code block.
bool IsInstructionWord(const uint8_t* word) {
  for (const CCode* code = CCode::ms_pFirst; code != nullptr; code = code->m_pNext) {
    const VMBuffer* block = code->m_pVMCode;
    if (block == nullptr || block->pOffsetMap == nullptr || word < block->pCode || word >= block->pCode + block->size)
      continue;
    const int64_t offset = word - block->pCode;
    if ((offset & 3) == 0 && block->pOffsetMap[offset / 4] >= 0) return true;
  }
  return false;
}

void Debug_SetBreakpoints(const unsigned char* packet, int size) {
  DebugRequest request(packet, size);
  uint32_t count = 0;
  if (!request.Read(&count)) return;
  bDebug_GotBreakpoints = true;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t address = 0;
    uint32_t on = 0, length = 0;
    if (!request.Read(&address) || !request.Read(&on)) return;
    const unsigned char* condition = nullptr;
    if (g_isVesk) {
      if (!request.Read(&length)) return;
      Buffer_Standard* b = request.buffer();
      if (length > static_cast<uint32_t>(b->m_Size - b->m_Seek)) return;
      condition = b->m_pData + b->m_Seek;
      b->Seek(1, static_cast<int>(length));
    }
    auto* word = reinterpret_cast<unsigned int*>(static_cast<uintptr_t>(address));
    if (!IsInstructionWord(reinterpret_cast<const uint8_t*>(word))) {
      dbg_csol->Output("Debug_SetBreakpoints: no instruction at 0x%llx\n", static_cast<unsigned long long>(address));
      continue;
    }
    if (on != 0)
      VM::SetBreakpoint(word, length, const_cast<unsigned char*>(condition));
    else
      VM::ClearBreakpoint(word);
  }
}

void Debug_SendGameStructure(qzSocket* client, Buffer_Standard* reply) {
  BeginReply(reply, true, eNetworkCommand_GameStructure);
  Debug_WriteGameStructure(reply);
  SendReply(client, reply);
}

void Debug_SendQZDebug(qzSocket* client, Buffer_Standard* reply) {
  BeginReply(reply, false, 0);
  if (g_pDebugFile != nullptr && g_DebugFileLength > 0)
    reply->Write(g_pDebugFile, 1, g_DebugFileLength);
  else
    dbgwire::U32(reply, 0);
  dbg_csol->Output("Debug_SendQZDebug: packet size %d\n", reply->m_Seek);
  SendReply(client, reply);
}

// The shell's message window holds the game paused until the player answers it; pausing or
// stepping under it would leave the game's paused state to whichever of the two ends last.
bool RefusedUnderMessageWindow(const char* what) {
  if (!g_ShellRunHooks.messageWindowShown()) return false;
  rel_csol->Output("Debugger: %s refused while the message window is up\n", what);
  return true;
}

}  // namespace

void ProcessDebugPacket(qzSocket* client, Buffer_Standard* reply, const unsigned char* packet, int size) {
  if (size < 16) return;
  uint32_t command = 0;
  std::memcpy(&command, packet + 12, 4);
  switch (command) {
    case eNetworkCommand_Ping:
    case eNetworkCommand_Instances:
    case eNetworkCommand_Structs:
    case eNetworkCommand_Watches:
    case eNetworkCommand_Update:
    case eNetworkCommand_Arrays:
    case eNetworkCommand_Structures:
    case eNetworkCommand_Buffers:
    case eNetworkCommand_PokeStructure:
    case eNetworkCommand_Textures:
    case eNetworkCommand_Batch:
      Debug_GetData(static_cast<int>(command), client, reply, packet, size);
      return;
    case eNetworkCommand_GameStructure:
      Debug_SendGameStructure(client, reply);
      return;
    case eNetworkCommand_SelectedInstance:
      BeginReply(reply, true, command);
      dbgwire::U32(reply, 0xFFFFFFFFu);  // no instance is selected
      SendReply(client, reply);
      return;
    case eNetworkCommand_Pause:
    case eNetworkCommand_Run:
      if (command == eNetworkCommand_Pause && RefusedUnderMessageWindow("Pause")) return;
      Debug_StartStopTarget(command == eNetworkCommand_Pause);
      return;
    case eNetworkCommand_Step: {
      if (RefusedUnderMessageWindow("Single step")) return;
      DebugRequest request(packet, size);
      int32_t stepType = 0;
      if (!request.Read(&stepType)) {
        dbg_csol->Output("Debugger request %d shorter than its parameters\n", static_cast<int>(command));
        return;
      }
      Debug_DoSingleStep(stepType);
      return;
    }
    case eNetworkCommand_Breakpoints:
      Debug_SetBreakpoints(packet, size);
      return;
    case eNetworkCommand_Restart:
      Debug_RestartTarget();
      return;
    case eNetworkCommand_Quit:
      Debug_QuitDebugger();
      return;
    case eNetworkCommand_DebugFile:
      Debug_SendQZDebug(client, reply);
      return;
    default:
      rel_csol->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int>(command));
      return;
  }
}
