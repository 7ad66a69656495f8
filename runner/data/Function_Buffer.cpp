// The buffer built-ins; see Function_Buffer.h.
#include "data/Function_Buffer.h"

#include <cstdlib>
#include <cstring>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/BufferArgs.h"
#include "data/BufferGraphics.h"
#include "data/BufferMutex.h"
#include "data/BufferTable.h"

namespace {

// Every handler has the built-in signature; result and args are marked maybe_unused because a few
// handlers leave one of them alone, and the two instance pointers and the argument count are never
// read.
#define BUFFER_HANDLER(name) void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, int, [[maybe_unused]] RValue* args)

// The buffer named by argument index, or null after reporting the bad number.
[[gnu::always_inline]] inline IBuffer* BufferArg(RValue* args, int index) {
  const int number = Buffer_GetInt32(args, index);
  // A missing buffer is reported here, so handlers that go through BufferArg only test for null
  // and keep whatever result they preset, usually -1.
  IBuffer* b = GetIBuffer(number);
  if (b == nullptr) QZError("Illegal Buffer Index %d", number);
  return b;
}

// A string result that takes over a memory-manager text (null leaves the result alone).
void ResultText(RValue& result, char* text) {
  if (text == nullptr) return;
  // The old value is freed before the new string is built over it; afterwards the string owns
  // text, so the caller must not free it.
  FREE_RValue(&result);
  QZCreateStringTakeOwnership(&result, text, static_cast<int32_t>(std::strlen(text)));
}

// Stores a new buffer in a new entry; its number.
int Register(IBuffer* b) {
  // Used by buffer_load and buffer_base64_decode, which build their buffer themselves; the new
  // number then names b.
  int number = AllocBuffer();
  g_Buffers[number] = b;
  return number;
}

// The number named by a value of a numeric, boolean or string kind, without reporting; -1 when the
// value names no number.
int QuietNumber(const RValue* v) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    // Reals and booleans are truncated toward zero, so 2.9 names buffer 2 and -0.5 names buffer 0.
    case VALUE_BOOL: return static_cast<int>(v->val);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<int>(v->v64);
    case VALUE_STRING: {
      const char* text = RValue_GetText(v);
      // Empty text is refused here because strtol would read it as 0 and name buffer 0.
      if (text == nullptr || *text == '\0') return -1;
      char* end = nullptr;
      long n = std::strtol(text, &end, 10);
      // The whole text must be a decimal number: "12" and " 12" give 12, while "12a" or "0x1" give
      // -1.
      return *end == '\0' ? static_cast<int>(n) : -1;
    }
    default: return -1;
  }
}

// The exists, type and alignment queries use this so that a bad or non-numeric argument answers
// quietly instead of reporting.
IBuffer* QuietBuffer(RValue* args) { return GetIBuffer(QuietNumber(&args[0])); }

// Its result goes to CopyMemoryToBuffer as the flag beside the wrap test: true for a grow buffer
// or for one whose size is still 0.
bool GrowsOnCopy(const IBuffer* b) { return b->m_Type == eBuffer_Format_Grow || b->m_Size == 0; }

// Turns a compressed or decompressed block into a new buffer of the source's kind and alignment.
void ResultFromBlock(RValue& result, const IBuffer* source, uint8_t* block, int length) {
  // A null block or a non-positive length gives no buffer; the block is handed back to the memory
  // manager and the caller's -1 stays.
  if (block == nullptr || length <= 0) {
    MemoryManager::Free(block);
    return;
  }
  int number = AllocateIBuffer(block, length, true, source->m_Type, source->m_Alignment);
  // A fast buffer copies the block; every other kind has taken it over.
  if (source->m_Type == eBuffer_Format_Fast) MemoryManager::Free(block);
  Result_Real(result, number);
}

}  // namespace

BUFFER_HANDLER(F_BUFFER_Create) {
  // The result is -1 until every check has passed, so each refusal below returns it.
  Result_Real(result, -1);
  const int size = Buffer_GetInt32(args, 0), kind = Buffer_GetInt32(args, 1), alignment = Buffer_GetInt32(args, 2);
  if (size < 0) {
    QZError("buffer_create: Illegal size %d", size);
    return;
  }
  // Alignment is limited to 1 through 1024; a size of 0 is accepted.
  if (alignment < 1 || alignment > 1024) {
    QZError("buffer_create: Illegal alignment size %d", alignment);
    return;
  }
  Result_Real(result, CreateBuffer(size, kind, alignment));
}

BUFFER_HANDLER(F_BUFFER_Delete) {
  const int number = Buffer_GetInt32(args, 0);
  IBuffer* b = GetIBuffer(number);
  if (b == nullptr) return;
  // Unlike most handlers, an unknown number is ignored without a report; a buffer still referenced
  // elsewhere is kept and reported.
  if (b->m_RefCount > 0) {
    QZError("Cannot delete buffer, it's in use by %d others", b->m_RefCount);
    return;
  }
  FreeIBuffer(number);
}

BUFFER_HANDLER(F_BUFFER_Write) {
  Result_Real(result, -1);
  IBuffer* b = BufferArg(args, 0);
  if (b != nullptr) Result_Real(result, b->Write(Buffer_GetInt32(args, 1), &args[2]));
}

BUFFER_HANDLER(F_BUFFER_Read) {
  Result_Real(result, 0);
  IBuffer* b = BufferArg(args, 0);
  if (b == nullptr) return;
  b->Read(Buffer_GetInt32(args, 1), &result);
  // Read marks an out-of-range read by leaving the real -3 in the result; that is turned into 0
  // with a report, and any other value Read stores is returned as it is.
  if (RValue_Kind(&result) == VALUE_REAL && result.val == -3.0) {
    result.val = 0.0;
    QZError("Attempting to read from outside the buffer, returning 0");
  }
}

BUFFER_HANDLER(F_BUFFER_Poke) {
  IBuffer* b = BufferArg(args, 0);
  if (b != nullptr) b->Poke(Buffer_GetInt32(args, 1), Buffer_GetInt32(args, 2), &args[3]);
}

BUFFER_HANDLER(F_BUFFER_Peek) {
  // Undefined is the result for a missing buffer and whenever Peek stores nothing.
  Result_Undefined(result);
  IBuffer* b = BufferArg(args, 0);
  if (b != nullptr) b->Peek(Buffer_GetInt32(args, 1), Buffer_GetInt32(args, 2), &result);
}

BUFFER_HANDLER(F_BUFFER_Seek) {
  Result_Real(result, -1);
  IBuffer* b = BufferArg(args, 0);
  if (b != nullptr) Result_Real(result, b->Seek(Buffer_GetInt32(args, 1), Buffer_GetInt32(args, 2)));
}

BUFFER_HANDLER(F_BUFFER_Save) {
  Result_Real(result, 0);
  IBuffer* b = BufferArg(args, 0);
  // The plain form passes 0 and -1 where buffer_save_ext passes arguments 2 and 3; the result is 0
  // whether or not the save succeeds.
  if (b != nullptr) b->Save(QZGetString(args, 1), 0, -1);
}

BUFFER_HANDLER(F_BUFFER_Save_Ext) {
  IBuffer* b = BufferArg(args, 0);
  if (b != nullptr) b->Save(QZGetString(args, 1), Buffer_GetInt32(args, 2), Buffer_GetInt32(args, 3));
}

BUFFER_HANDLER(F_BUFFER_Load) {
  Result_Real(result, -1);
  const char* name = QZGetString(args, 0);
  // buffer_load makes its own standard buffer and registers it only after Load succeeds; on
  // failure it is deleted, a console line is printed instead of an error report, and -1 stays.
  auto* b = new Buffer_Standard();
  if (!b->Load(name, 0, -1, 0)) {
    delete b;
    dbg_csol->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
    return;
  }
  Result_Real(result, Register(b));
}

BUFFER_HANDLER(F_BUFFER_Load_Ext) {
  IBuffer* b = BufferArg(args, 0);
  // Loads into an existing buffer with 0 and -1 fixed and argument 2 last; Load's success is not
  // returned.
  if (b != nullptr) b->Load(QZGetString(args, 1), 0, -1, Buffer_GetInt32(args, 2));
}

BUFFER_HANDLER(F_BUFFER_Load_Partial) {
  IBuffer* b = BufferArg(args, 0);
  if (b != nullptr) b->Load(QZGetString(args, 1), Buffer_GetInt32(args, 2), Buffer_GetInt32(args, 3), Buffer_GetInt32(args, 4));
}

BUFFER_HANDLER(F_BUFFER_Copy) {
  Result_Real(result, 0);
  // The destination number is argument 3; arguments 1, 2 and 4 go to Copy unchanged.
  const int from = Buffer_GetInt32(args, 0), to = Buffer_GetInt32(args, 3);
  IBuffer* source = GetIBuffer(from);
  if (source == nullptr) {
    QZError("Illegal Source Buffer Index %d", from);
    return;
  }
  IBuffer* destination = GetIBuffer(to);
  if (destination == nullptr) {
    QZError("Illegal Destination Buffer Index %d", to);
    return;
  }
  if (source == destination) {
    QZError("Source and Destination buffers can't be the same");
    return;
  }
  source->Copy(Buffer_GetInt32(args, 1), Buffer_GetInt32(args, 2), destination, Buffer_GetInt32(args, 4));
}

BUFFER_HANDLER(F_BUFFER_Exists) { Result_Bool(result, QuietBuffer(args) != nullptr); }

BUFFER_HANDLER(F_BUFFER_Get_Type) {
  IBuffer* b = QuietBuffer(args);
  Result_Real(result, b != nullptr ? b->m_Type : -1);
}

BUFFER_HANDLER(F_BUFFER_Get_Alignment) {
  IBuffer* b = QuietBuffer(args);
  Result_Real(result, b != nullptr ? b->m_Alignment : -1);
}

BUFFER_HANDLER(F_BUFFER_Fill) {
  IBuffer* b = BufferArg(args, 0);
  // Fill receives the arguments in the order 1, 4, 2, then the value at 3.
  if (b != nullptr) b->Fill(Buffer_GetInt32(args, 1), Buffer_GetInt32(args, 4), Buffer_GetInt32(args, 2), &args[3], 0, true);
}

BUFFER_HANDLER(F_BUFFER_Get_Size) {
  Result_Real(result, -1);
  IBuffer* b = BufferArg(args, 0);
  if (b != nullptr) Result_Real(result, b->m_Size);
}

BUFFER_HANDLER(F_BUFFER_Tell) {
  Result_Real(result, -1);
  IBuffer* b = BufferArg(args, 0);
  if (b != nullptr) Result_Real(result, b->m_Seek);
}

BUFFER_HANDLER(F_BUFFER_Resize) {
  IBuffer* b = BufferArg(args, 0);
  if (b != nullptr) b->Resize(Buffer_GetInt32(args, 1));
}

BUFFER_HANDLER(F_BUFFER_MD5) {
  IBuffer* b = BufferArg(args, 0);
  // The text stays null for a missing buffer, and ResultText then leaves the result as it came in;
  // the same holds for the SHA1 and Base64 encode handlers.
  char* text = nullptr;
  if (b != nullptr) b->MD5(&text, Buffer_GetInt32(args, 1), Buffer_GetInt32(args, 2));
  ResultText(result, text);
}

BUFFER_HANDLER(F_BUFFER_SHA1) {
  IBuffer* b = BufferArg(args, 0);
  char* text = nullptr;
  if (b != nullptr) b->SHA1(&text, Buffer_GetInt32(args, 1), Buffer_GetInt32(args, 2));
  ResultText(result, text);
}

BUFFER_HANDLER(F_BUFFER_CRC32) {
  IBuffer* b = BufferArg(args, 0);
  double crc = 0;
  // A missing buffer leaves the result untouched, so it is not 0 in that case; crc is passed by
  // address for CRC32 to fill.
  if (b == nullptr) return;
  b->CRC32(&crc, Buffer_GetInt32(args, 1), Buffer_GetInt32(args, 2));
  Result_Real(result, crc);
}

BUFFER_HANDLER(F_BUFFER_Base64_Encode) {
  IBuffer* b = BufferArg(args, 0);
  char* text = nullptr;
  if (b != nullptr) b->Base64encode(&text, Buffer_GetInt32(args, 1), Buffer_GetInt32(args, 2));
  ResultText(result, text);
}

BUFFER_HANDLER(F_BUFFER_Base64_Decode) {
  Result_Real(result, -1);
  auto* b = new Buffer_Standard();
  // Decoding goes into a fresh standard buffer: a failed decode deletes it without a report and
  // leaves -1.
  if (!b->Base64decode(QZGetString(args, 0), 0, -1)) {
    delete b;
    return;
  }
  Result_Real(result, Register(b));
}

BUFFER_HANDLER(F_BUFFER_Base64_Decode_Ext) {
  IBuffer* b = BufferArg(args, 0);
  // The _ext form decodes into an existing buffer from argument 2, passing -1 last like the plain
  // form.
  if (b != nullptr) b->Base64decode(QZGetString(args, 1), Buffer_GetInt32(args, 2), -1);
}

// SizeOf takes the argument as a number, not a buffer, so no buffer is looked up.
BUFFER_HANDLER(F_BUFFER_SizeOf) { Result_Real(result, SizeOf(Buffer_GetInt32(args, 0))); }

BUFFER_HANDLER(F_BUFFER_GetAddress) {
  IBuffer* b = BufferArg(args, 0);
  if (b == nullptr) return;
  // The result is overwritten field by field, so its old value is freed first; it then holds the
  // address of the buffer's data with flags 0.
  FREE_RValue(&result);
  result.ptr = b->m_pData;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

namespace {
// The surface argument, or -1 after "surface does not exist %d".
bool SurfaceArg(RValue* args, int& surface) {
  // surface keeps the argument's number whether or not it exists; callers go by the returned flag.
  surface = Buffer_GetInt32(args, 1);
  if (BufferGraphics_SurfaceExists(surface)) return true;
  QZError("surface does not exist %d", surface);
  return false;
}
}  // namespace

BUFFER_HANDLER(F_BUFFER_GetSurface) {
  IBuffer* b = BufferArg(args, 0);
  int surface;
  if (b == nullptr || !SurfaceArg(args, surface)) return;
  // The buffer's position is set to argument 2 from its start before GetSurface runs, while
  // SetSurface receives that argument directly.
  b->Seek(eBuffer_Seek_Start, Buffer_GetInt32(args, 2));
  b->GetSurface(surface);
}

BUFFER_HANDLER(F_BUFFER_SetSurface) {
  IBuffer* b = BufferArg(args, 0);
  int surface;
  if (b == nullptr || !SurfaceArg(args, surface)) return;
  b->SetSurface(surface, Buffer_GetInt32(args, 2));
}

BUFFER_HANDLER(F_BUFFER_SetUsedSize) {
  IBuffer* b = BufferArg(args, 0);
  if (b == nullptr) return;
  const int size = Buffer_GetInt32(args, 1);
  if (size < 0) {
    QZError("Illegal size passed to buffer_set_used_size %d", size);
    return;
  }
  // The used size can only grow, and never beyond the buffer's size: with size 100 and used 40,
  // asking for 30 keeps 40, 70 gives 70 and 150 gives 100.
  int used = size > b->m_UsedSize ? size : b->m_UsedSize;
  b->m_UsedSize = used < b->m_Size ? used : b->m_Size;
}

namespace {

// The vertex buffer checks shared by the three vertex copies, in their order; prefix names the
// built-in in the messages. False after a report.
bool VertexSourceArg(RValue* args, const char* prefix, const char* missing, const char* verb, BufferVertexSource& vb) {
  // Checks run in this order: existence, then frozen, then emptiness (no vertices, no data or a
  // vertex size of 0 or less), each with its own report.
  if (!BufferGraphics_VertexBuffer(Buffer_GetInt32(args, 0), &vb)) {
    QZError("%s%s", prefix, missing);
    return false;
  }
  if (vb.frozen) {
    QZError("%sCan't %s frozen vertex buffer.", prefix, verb);
    return false;
  }
  if (vb.vertexCount <= 0 || vb.data == nullptr || vb.vertexSize <= 0) {
    QZError("%sCan't %s empty vertex buffer.", prefix, verb);
    return false;
  }
  return true;
}

// Creates a buffer holding count vertices from first; the number, or -1 after a report.
int CreateFromVertices(const BufferVertexSource& vb, int kind, int alignment, int first, int count) {
  // The size is vertexSize times count: 10 vertices of 32 bytes make a 320-byte buffer.
  int number = CreateBuffer(vb.vertexSize * count, kind, alignment);
  IBuffer* b = GetIBuffer(number);
  if (b == nullptr) {
    QZError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return number;
  }
  // Copying starts first vertices in, at byte first times vertexSize, widened to size_t before the
  // multiply.
  std::memcpy(b->m_pData, vb.data + static_cast<size_t>(first) * vb.vertexSize,
              static_cast<size_t>(vb.vertexSize) * count);
  // The whole new buffer counts as used, since every byte holds copied vertex data.
  b->m_UsedSize = b->m_Size;
  return number;
}

}  // namespace

BUFFER_HANDLER(F_BUFFER_Create_From_Vertex_Buffer) {
  Result_Real(result, -1);
  const char* prefix = "buffer_create_from_vertex_buffer: ";
  BufferVertexSource vb;
  if (!VertexSourceArg(args, prefix, "Specified vertex buffer doesn't exist.", "create buffer from", vb)) return;
  const int alignment = Buffer_GetInt32(args, 2);
  if (alignment < 1 || alignment > 1024) {
    QZError("buffer_create_from_vertex_buffer: Illegal alignment size");
    return;
  }
  Result_Real(result, CreateFromVertices(vb, Buffer_GetInt32(args, 1), alignment, 0, vb.vertexCount));
}

BUFFER_HANDLER(F_BUFFER_Create_From_Vertex_Buffer_Ext) {
  Result_Real(result, -1);
  const char* prefix = "buffer_create_from_vertex_buffer_ext: ";
  BufferVertexSource vb;
  if (!VertexSourceArg(args, prefix, "Specified vertex buffer doesn't exist.", "create buffer from", vb)) return;
  const int alignment = Buffer_GetInt32(args, 2), first = Buffer_GetInt32(args, 3);
  int count = Buffer_GetInt32(args, 4);
  if (alignment < 1 || alignment > 1024) {
    QZError("buffer_create_from_vertex_buffer_ext: Illegal alignment size");
    return;
  }
  // The count is checked before the start vertex, so a bad count is the one reported when both are
  // wrong.
  if (count < 1) {
    QZError("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.");
    return;
  }
  if (first < 0 || first >= vb.vertexCount) {
    QZError("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
    return;
  }
  // A count past the end is cut to the vertices left: with 100 vertices, first 90 and count 20, 10
  // are copied.
  if (count > vb.vertexCount - first) count = vb.vertexCount - first;
  Result_Real(result, CreateFromVertices(vb, Buffer_GetInt32(args, 1), alignment, first, count));
}

BUFFER_HANDLER(F_BUFFER_Copy_From_Vertex_Buffer) {
  const char* prefix = "buffer_copy_from_vertex_buffer: ";
  BufferVertexSource vb;
  if (!VertexSourceArg(args, prefix, "Illegal Vertex Buffer Index", "copy from", vb)) return;
  const int first = Buffer_GetInt32(args, 1);
  int count = Buffer_GetInt32(args, 2);
  // Unlike the _ext create, the destination is checked only after the count and start vertex.
  if (count <= 0) {
    QZError("buffer_copy_from_vertex_buffer: Specified number of verts invalid.");
    return;
  }
  if (first < 0 || first >= vb.vertexCount) {
    QZError("buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
    return;
  }
  IBuffer* destination = GetIBuffer(Buffer_GetInt32(args, 3));
  if (destination == nullptr) {
    QZError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    return;
  }
  if (count > vb.vertexCount - first) count = vb.vertexCount - first;
  // The source is the whole vertex data; the copy takes count times vertexSize bytes from first
  // times vertexSize, argument 4 goes beside them, and the last flags come from the destination's
  // kind: grow or empty, and wrap.
  IBuffer::CopyMemoryToBuffer(destination, vb.data, vb.vertexCount * vb.vertexSize, first * vb.vertexSize,
                              count * vb.vertexSize, Buffer_GetInt32(args, 4), GrowsOnCopy(destination),
                              destination->m_Type == eBuffer_Format_Wrap, false);
}

BUFFER_HANDLER(F_BUFFER_Compress) {
  Result_Real(result, -1);
  const int number = Buffer_GetInt32(args, 0);
  IBuffer* b = GetIBuffer(number);
  if (b == nullptr) {
    QZError("Error in buffer_compress(): Illegal Buffer Index");
    return;
  }
  int length = 0;
  // Arguments 1 and 2 go to Compress, which returns a new block and fills its length;
  // ResultFromBlock turns that into a buffer.
  uint8_t* block = b->Compress(Buffer_GetInt32(args, 1), Buffer_GetInt32(args, 2), &length);
  ResultFromBlock(result, b, block, length);
}

BUFFER_HANDLER(F_BUFFER_Decompress) {
  Result_Real(result, -1);
  IBuffer* b = GetIBuffer(Buffer_GetInt32(args, 0));
  if (b == nullptr) {
    QZError("Error in buffer_decompress(): Illegal Buffer Index");
    return;
  }
  int length = 0;
  uint8_t* block = b->Decompress(&length);
  ResultFromBlock(result, b, block, length);
}

void InitBufferFunctions() {
  // The buffer lock is set up before any built-in is registered, so it exists by the time a
  // handler can run.
  BufferMutex_Init();
  struct Entry {
    const char* name;
    TRoutine routine;
    int argc;
  };
  static const Entry kEntries[] = {
      {"buffer_create", F_BUFFER_Create, 3},
      {"buffer_delete", F_BUFFER_Delete, 1},
      {"buffer_write", F_BUFFER_Write, 3},
      {"buffer_read", F_BUFFER_Read, 2},
      {"buffer_poke", F_BUFFER_Poke, 4},
      {"buffer_peek", F_BUFFER_Peek, 3},
      {"buffer_seek", F_BUFFER_Seek, 3},
      {"buffer_save", F_BUFFER_Save, 2},
      {"buffer_save_ext", F_BUFFER_Save_Ext, 4},
      {"buffer_load", F_BUFFER_Load, 1},
      {"buffer_load_ext", F_BUFFER_Load_Ext, 3},
      {"buffer_load_partial", F_BUFFER_Load_Partial, 5},
      {"buffer_save_async", F_BUFFER_Save_Async, 4},
      {"buffer_load_async", F_BUFFER_Load_Async, 4},
      {"buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1},
      {"buffer_async_group_end", F_BUFFER_Async_Group_End, 0},
      {"buffer_async_group_option", F_BUFFER_Async_Group_Option, 2},
      {"buffer_copy", F_BUFFER_Copy, 5},
      {"buffer_exists", F_BUFFER_Exists, 1},
      {"buffer_get_type", F_BUFFER_Get_Type, 1},
      {"buffer_get_alignment", F_BUFFER_Get_Alignment, 1},
      {"buffer_fill", F_BUFFER_Fill, 5},
      {"buffer_get_size", F_BUFFER_Get_Size, 1},
      {"buffer_tell", F_BUFFER_Tell, 1},
      {"buffer_resize", F_BUFFER_Resize, 2},
      {"buffer_md5", F_BUFFER_MD5, 3},
      {"buffer_sha1", F_BUFFER_SHA1, 3},
      {"buffer_crc32", F_BUFFER_CRC32, 3},
      {"buffer_base64_encode", F_BUFFER_Base64_Encode, 3},
      {"buffer_base64_decode", F_BUFFER_Base64_Decode, 1},
      {"buffer_base64_decode_ext", F_BUFFER_Base64_Decode_Ext, 3},
      {"buffer_sizeof", F_BUFFER_SizeOf, 1},
      {"buffer_get_address", F_BUFFER_GetAddress, 1},
      {"buffer_get_surface", F_BUFFER_GetSurface, 3},
      {"buffer_set_surface", F_BUFFER_SetSurface, 3},
      {"buffer_set_used_size", F_BUFFER_SetUsedSize, 2},
      {"buffer_create_from_vertex_buffer", F_BUFFER_Create_From_Vertex_Buffer, 3},
      {"buffer_create_from_vertex_buffer_ext", F_BUFFER_Create_From_Vertex_Buffer_Ext, 5},
      {"buffer_copy_from_vertex_buffer", F_BUFFER_Copy_From_Vertex_Buffer, 5},
      {"buffer_compress", F_BUFFER_Compress, 3},
      {"buffer_decompress", F_BUFFER_Decompress, 1},
  };
  // Registers the 41 built-ins of the table, each with its fixed argument count.
  for (const Entry& e : kEntries) Function_Add(e.name, e.routine, e.argc, false);
}
