// The debugger link's data requests that name things by handle: instances by id, structs and arrays
// by address, buffer pages, texture and surface pixels, data-structure views and element changes,
// and the update (runtime state). See DebugRequest.h; the bodies are written by vm/DebugState.h.
//
// Requests are outside input: an address is read only when it is a live object of the collector
// (of the kind asked for), every other handle goes through its table's own lookup, and counts are
// bounded by the packet, since every item is read from it.
#include <algorithm>
#include <cstring>

#include "core/Array.h"
#include "core/Error.h"
#include "core/HeapFigures.h"
#include "core/Interpreter.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "data/BufferTable.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "net/DebugRequest.h"
#include "net/DebuggerLink.h"
#include "render/Graphics.h"
#include "render/Texture.h"
#include "run/Instance.h"
#include "run/RunGlobals.h"
#include "vm/DebugExpression.h"
#include "vm/DebugState.h"

namespace {

// Debug_GetBuffers sends one page per buffer, and page p starts at byte p × 1024.
constexpr int kBufferPage = 1024;
// A fixed amount that Debug_WriteMemory counts as the link's own memory, together with the reply
// and server buffers.
constexpr int kOutputBufferSize = 32768;

}  // namespace

// The length word counts the terminating zero, so "ab" arrives as 3 followed by 'a', 'b', 0. The
// text points into the packet itself and is valid only as long as the packet is.
bool DebugRequest::ReadString(const char** text) {
  uint32_t n = 0;
  const uint8_t* bytes = nullptr;
  if (!Read(&n) || !ReadBytes(n, &bytes)) return false;
  // n == 0 is rejected before bytes[n - 1] could be read.
  if (n == 0 || bytes[n - 1] != 0) {
    m_short = true;  // a string the IDE sends always ends with its zero
    return false;
  }
  *text = reinterpret_cast<const char*>(bytes);
  return true;
}

// n is compared with what remains past the seek, before anything moves. With size 20 and seek 16,
// only n ≤ 4 succeeds. On failure the seek stays put and m_short records the shortfall.
bool DebugRequest::ReadBytes(uint32_t n, const uint8_t** bytes) {
  if (n > static_cast<uint32_t>(m_buffer.m_Size - m_buffer.m_Seek)) {
    m_short = true;
    return false;
  }
  *bytes = m_buffer.m_pData + m_buffer.m_Seek;
  m_buffer.m_Seek += static_cast<int>(n);
  return true;
}

// Reports used heap minus the link's own share, clamped at 0. For example, with used 100000, a
// 4096-byte reply buffer and a server size of 8192, the share is 45056 and 54944 is sent.
void Debug_WriteMemory(Buffer_Standard* reply) {
  unsigned used = 0;
  unsigned long long free = 0;
  Debug_QueryHeapMem(used, free);
  const DbgServer* server = Debug_Server();
  const unsigned link = static_cast<unsigned>(reply->m_Size) +
                        static_cast<unsigned>(server != nullptr ? server->GetBufferSize() : 0) + kOutputBufferSize;
  dbgwire::U32(reply, used > link ? used - link : 0);
  dbgwire::Put<uint64_t>(reply, free);
}

// Each id is echoed, then 0 when no instance has it, or 1 followed by its built-in variables. n is
// bounded only by the packet, because each id read fails once the packet ends. Negative ids are
// never looked up.
bool Debug_GetInstances(DebugRequest& request, Buffer_Standard* reply) {
  uint32_t n = 0;
  if (!request.Read(&n)) return false;
  dbgwire::U32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    int32_t id = 0;
    if (!request.Read(&id)) return false;
    dbgwire::U32(reply, static_cast<uint32_t>(id));
    CInstance* instance = id >= 0 ? CInstance::ms_ID2Instance.Find(id) : nullptr;
    if (instance == nullptr) {
      dbgwire::U32(reply, 0);
      continue;
    }
    dbgwire::U32(reply, 1);
    VM::WriteInstanceBuiltInVariables(reply, instance);
  }
  return true;
}

// Each address is echoed as 64 bits. The object behind it is read only after VM::IsLiveObject
// accepts it; otherwise 0 follows.
bool Debug_GetJSInstances(DebugRequest& request, Buffer_Standard* reply) {
  uint32_t n = 0;
  if (!request.Read(&n)) return false;
  dbgwire::U32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t address = 0;
    if (!request.Read(&address)) return false;
    dbgwire::U64(reply, address);
    auto* object = reinterpret_cast<QZObjectBase*>(static_cast<uintptr_t>(address));
    if (!VM::IsLiveObject(object)) {
      dbgwire::U32(reply, 0);
      continue;
    }
    dbgwire::U32(reply, 1);
    VM::GetObjectBaseVariables(reply, object, true);
  }
  return true;
}

bool Debug_GetArrays(DebugRequest& request, Buffer_Standard* reply) {
  uint32_t n = 0;
  if (!request.Read(&n)) return false;
  dbgwire::U32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t address = 0;
    int32_t unused = 0;
    // The word after each address is read only to step past it.
    if (!request.Read(&address) || !request.Read(&unused)) return false;
    dbgwire::U64(reply, address);
    auto* array = reinterpret_cast<RefDynamicArrayOfRValue*>(static_cast<uintptr_t>(address));
    // Because of short-circuiting, m_kind is read only from an object the collector knows is live.
    // A dead object, an object of another kind, or an array with no storage sends length 0 and no
    // elements.
    const bool live = VM::IsLiveObject(array) && array->m_kind == OBJECT_KIND_ARRAY;
    const uint32_t length = live && array->m_pArray != nullptr ? static_cast<uint32_t>(array->m_length) : 0u;
    dbgwire::U32(reply, length);
    dbgwire::U32(reply, 0);
    dbgwire::U32(reply, length);
    for (uint32_t e = 0; e < length; ++e) VM::WriteRValueToBuffer(&array->m_pArray[e], reply);
  }
  return true;
}

// For a buffer that cannot be sent, the reply holds its id and then 0xFFFFFFFF in place of the
// size, type, alignment, seek, offset and count words.
bool Debug_GetBuffers(DebugRequest& request, Buffer_Standard* reply) {
  int32_t n = 0;
  if (!request.Read(&n)) return false;
  dbgwire::U32(reply, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    int32_t id = 0;
    uint32_t page = 0;
    if (!request.Read(&id) || !request.Read(&page)) return false;
    dbgwire::U32(reply, static_cast<uint32_t>(id));
    // The request itself is not in the buffer table, so no id names it.
    IBuffer* buffer = GetIBuffer(id);
    // The reply buffer is refused, so it is never copied into itself.
    if (buffer == nullptr || buffer == request.buffer() || buffer == reply) {
      dbgwire::U32(reply, 0xFFFFFFFFu);
      continue;
    }
    const int size = buffer->m_Size;
    dbgwire::U32(reply, static_cast<uint32_t>(size));
    dbgwire::U32(reply, static_cast<uint32_t>(buffer->m_Type));
    dbgwire::U32(reply, static_cast<uint32_t>(buffer->m_Alignment));
    dbgwire::U32(reply, static_cast<uint32_t>(buffer->m_Seek));
    int64_t offset = static_cast<int64_t>(page) * kBufferPage;
    // A page past the end falls back to the last page. With size 2500 and page 5, offset 5120
    // becomes (2499 / 1024) × 1024 = 2048 and the count becomes 452. A buffer of size 0 gets
    // offset 0 and count 0.
    if (offset >= size) offset = size > 0 ? static_cast<int64_t>((size - 1) / kBufferPage) * kBufferPage : 0;
    const int count = std::max(0, std::min(size - static_cast<int>(offset), kBufferPage));
    dbgwire::U32(reply, static_cast<uint32_t>(offset));
    dbgwire::U32(reply, static_cast<uint32_t>(count));
    if (count > 0) reply->Write(buffer->m_pData + offset, 1, count);
  }
  return true;
}

// When kind is 0, id names a surface and its texture is grabbed. Any other kind takes id as a
// texture index. Without initialised graphics, or when nothing is found or grabbed, only -1 is
// sent for that item.
bool Debug_GetTextures(DebugRequest& request, Buffer_Standard* reply) {
  int32_t n = 0;
  if (!request.Read(&n)) return false;
  dbgwire::U32(reply, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    uint32_t id = 0, kind = 0;
    if (!request.Read(&id) || !request.Read(&kind)) return false;
    Texture* texture = nullptr;
    int32_t textureIndex = -1;
    int32_t surfaceId = -1;
    if (g_GraphicsInitialised) {
      if (kind == 0) {
        if (const RSurface* surface = GR_Surface_Get(static_cast<int>(id))) {
          surfaceId = surface->m_ID;
          textureIndex = surface->m_Texture;
        }
      } else {
        textureIndex = static_cast<int32_t>(id);
      }
      if (textureIndex >= 0 && GR_Texture_Exists(textureIndex)) {
        Graphics::Flush();
        texture = GR_Texture_Get_Surface(textureIndex);
      }
    }
    uint32_t* pixels = nullptr;
    if (texture != nullptr && texture->m_Width > 0 && texture->m_Height > 0)
      pixels = kind == 0 ? Graphics::Surface_GrabRect(texture, 0, 0, texture->m_Width, texture->m_Height)
                         : Graphics::Texture_GrabRect(texture, 0, 0, texture->m_Width, texture->m_Height);
    if (pixels == nullptr) {
      dbgwire::S32(reply, -1);
      continue;
    }
    // Four bytes per pixel, so a 256 × 128 texture sends 131072 bytes. The grabbed copy is freed
    // once it has been written.
    const uint32_t bytes = static_cast<uint32_t>(texture->m_Width) * static_cast<uint32_t>(texture->m_Height) * 4u;
    dbgwire::S32(reply, textureIndex);
    dbgwire::S32(reply, surfaceId);
    dbgwire::U32(reply, static_cast<uint32_t>(texture->m_Width));
    dbgwire::U32(reply, static_cast<uint32_t>(texture->m_Height));
    dbgwire::U32(reply, bytes);
    reply->Write(pixels, 1, static_cast<int>(bytes));
    MemoryManager::Free(pixels);
  }
  return true;
}

// Each item echoes kind, index and start before the view. start is echoed clamped to 0 (-5 sends
// 0) but reaches the getters unclamped. An unknown kind sends only the three echoed words.
bool Debug_GetStructures(DebugRequest& request, Buffer_Standard* reply) {
  uint32_t n = 0;
  if (!request.Read(&n)) return false;
  dbgwire::U32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t kind = 0, index = 0;
    int32_t start = 0;
    if (!request.Read(&kind) || !request.Read(&index) || !request.Read(&start)) return false;
    dbgwire::U32(reply, kind);
    dbgwire::U32(reply, index);
    dbgwire::U32(reply, static_cast<uint32_t>(std::max(start, 0)));
    const int handle = static_cast<int>(index);
    switch (kind) {
      case kDebugList: VM::GetDSList(reply, handle, start); break;
      case kDebugMap: VM::GetDSMap(reply, handle, start); break;
      case kDebugStack: VM::GetDSStack(reply, handle, start); break;
      case kDebugQueue: VM::GetDSQueue(reply, handle, start); break;
      case kDebugPriority: VM::GetDSPriority(reply, handle, start); break;
      case kDebugGrid: VM::GetDSGrid(reply, handle, start); break;
      default: break;
    }
  }
  return true;
}

// type 1 means a zero-ended string follows; any other type means a double. The reply is a single
// word: 1 when the poke function reported a change, else 0, which is also what an unknown kind
// gets.
bool Debug_PokeStructure(DebugRequest& request, Buffer_Standard* reply) {
  uint32_t kind = 0, index = 0, position = 0, y = 0, type = 0;
  if (!request.Read(&kind) || !request.Read(&index) || !request.Read(&position) || !request.Read(&y) ||
      !request.Read(&type))
    return false;
  RValue value;
  value.flags = 0;
  value.kind = VALUE_UNSET;
  value.v64 = 0;
  if (type == 1) {
    const char* text = nullptr;
    if (!request.ReadString(&text)) return false;
    QZCreateString(&value, text);
  } else {
    double real = 0.0;
    if (!request.Read(&real)) return false;
    RValue_SetReal(&value, real);
  }
  const int handle = static_cast<int>(index);
  const int at = static_cast<int>(position);
  bool changed = false;
  switch (kind) {
    case kDebugList: changed = VM::PokeDSList(handle, at, value); break;
    case kDebugMap: changed = VM::PokeDSMap(handle, at, value); break;
    case kDebugStack: changed = VM::PokeDSStack(handle, at, value); break;
    case kDebugQueue: changed = VM::PokeDSQueue(handle, at, value); break;
    case kDebugPriority: changed = VM::PokeDSPriority(handle, at, value); break;
    case kDebugGrid: changed = VM::PokeDSGrid(handle, at, static_cast<int>(y), value); break;
    default: break;
  }
  // The value is freed here after the poke, whichever branch made it.
  FREE_RValue(&value);
  dbgwire::U32(reply, changed ? 1u : 0u);
  return true;
}

// The first word tells the IDE which body follows: when paused, the memory figures and the full
// runtime state; when running, only the realtime state.
bool Debug_GetUpdate(DebugRequest& request, Buffer_Standard* reply) {
  int32_t flags = 0;
  if (!request.Read(&flags)) return false;
  dbgwire::U32(reply, Run_Paused ? 1u : 0u);
  if (Run_Paused) {
    Debug_WriteMemory(reply);
    VM::GetRuntimeState(reply, flags);
  } else {
    VM::GetRuntimeStateRealtime(reply, flags);
  }
  return true;
}

// Each watch brings an id, a string, and then an expression that Debug_ReadExpression decodes
// straight from the packet at the request's current position. The decoder's end position is
// written back so the next watch reads on from there.
bool Debug_GetWatches(DebugRequest& request, Buffer_Standard* reply) {
  uint32_t n = 0;
  if (!request.Read(&n)) return false;
  dbgwire::U32(reply, n);
  VMExec* current = g_pCurrentExec;
  Buffer_Standard* in = request.buffer();
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0;
    const char* text = nullptr;
    if (!request.Read(&id) || !request.ReadString(&text)) return false;
    DebugExpression expression;
    uint32_t pos = static_cast<uint32_t>(in->m_Seek);
    const bool whole = Debug_ReadExpression(in->m_pData, static_cast<uint32_t>(in->m_Size), &pos, false, &expression);
    in->m_Seek = static_cast<int>(pos);
    if (!whole) return false;
    // The current execution is restored before each evaluation and again at the end, so whatever
    // an evaluation changes does not carry into the next watch or the game.
    g_pCurrentExec = current;
    RValue result;
    Debug_EvaluateExpression(expression, &result);
    Code_Error_Occured = false;  // the game does not see the expression's errors
    dbgwire::U32(reply, id);
    VM::WriteRValueToBuffer(&result, reply);
    FREE_RValue(&result);
  }
  g_pCurrentExec = current;
  return true;
}
