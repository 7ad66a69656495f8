// The vertex-buffer built-ins: creating and deleting buffers, writing vertices element by element,
// submitting them to the vertex batch, freezing them into GL buffers and making them from byte
// buffers. The writers, submit and freeze exist twice: validating handlers that report every
// misuse and place each element at its format position, and fast handlers that append elements in
// call order and quietly ignore a buffer they cannot write (missing, frozen or not begun).
#include <cstring>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "render/BufferVertex.h"
#include "render/Function_Shader.h"
#include "render/Graphics.h"
#include "render/ScriptTexture.h"
#include "render/VertexBatch.h"
#include "render/VertexFormat.h"

namespace {

// Numbers arrive as reals nearly always; read those in place and leave the rest to the readers.
inline float Float(RValue* args, int i) {
  return (args[i].kind & MASK_KIND_RVALUE) == VALUE_REAL ? static_cast<float>(args[i].val) : QZGetFloat(args, i);
}
inline uint32_t Word(RValue* args, int i) { return QZGetUint32(args, i); }
// A real in the int64 range truncates as QZGetInt32 does; the rest go through it.
inline int32_t Int(RValue* args, int i) {
  if ((args[i].kind & MASK_KIND_RVALUE) == VALUE_REAL) {
    const double d = args[i].val;
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
      return static_cast<int32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
  }
  return QZGetInt32(args, i);
}

// One writer: its name, script argument count, the element usage it fills (0: any) and type, and
// how its value's bytes are made from the arguments.
struct WriterDesc {
  const char* name;
  int argc;
  int usage;
  int type;
  void (*read)(RValue* args, uint8_t* out);
};

template <int N>
void ReadFloats(RValue* args, uint8_t* out) {
  float v[N];
  for (int i = 0; i < N; ++i) v[i] = Float(args, i + 1);
  std::memcpy(out, v, sizeof v);
}

// Script colour 0xBBGGRR and alpha 0-1 to the word 0xAABBGGRR.
inline uint32_t ColourWord(int32_t colour, float alpha) {
  const float a = alpha * 255.0f;
  const uint32_t byte = a <= 0.0f ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a);
  return (static_cast<uint32_t>(colour) & 0xFFFFFFu) | (byte << 24);
}
// 0xAARRGGBB to 0xAABBGGRR.
inline uint32_t ARGBWord(uint32_t v) { return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu); }

void ReadColour(RValue* args, uint8_t* out) {
  const uint32_t word = ColourWord(Int(args, 1), Float(args, 2));
  std::memcpy(out, &word, 4);
}

void ReadARGB(RValue* args, uint8_t* out) {
  const uint32_t word = ARGBWord(Word(args, 1));
  std::memcpy(out, &word, 4);
}

void ReadUByte4(RValue* args, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(Word(args, i + 1));
}

enum eWriter { W_Position, W_Position3D, W_Colour, W_ARGB, W_TexCoord, W_Normal, W_Float1, W_Float2, W_Float3,
               W_Float4, W_UByte4, W_Count };

const WriterDesc kWriters[W_Count] = {
    {"vertex_position", 3, eVU_Position, eVT_Float2, ReadFloats<2>},
    {"vertex_position_3d", 4, eVU_Position, eVT_Float3, ReadFloats<3>},
    {"vertex_colour", 3, eVU_Colour, eVT_Colour, ReadColour},
    {"vertex_argb", 2, eVU_Colour, eVT_Colour, ReadARGB},
    {"vertex_texcoord", 3, eVU_TexCoord, eVT_Float2, ReadFloats<2>},
    {"vertex_normal", 4, eVU_Normal, eVT_Float3, ReadFloats<3>},
    {"vertex_float1", 2, 0, eVT_Float1, ReadFloats<1>},
    {"vertex_float2", 3, 0, eVT_Float2, ReadFloats<2>},
    {"vertex_float3", 4, 0, eVT_Float3, ReadFloats<3>},
    {"vertex_float4", 5, 0, eVT_Float4, ReadFloats<4>},
    {"vertex_ubyte4", 5, 0, eVT_UByte4, ReadUByte4},
};

// The validating writers' buffer checks; null after a report.
Buffer_Vertex* WritableBuffer(int argc, const WriterDesc& desc, RValue* args) {
  if (argc != desc.argc) {
    QZError("VERTEX BUILDER: Illegal argument count");
    return nullptr;
  }
  Buffer_Vertex* buffer = GetBufferVertex(QZGetInt32(args, 0));
  if (buffer == nullptr || buffer->m_Frozen) {
    QZError("VERTEX BUILDER: Illegal vertex buffer specified.");
    return nullptr;
  }
  if (buffer->m_WriteFormat == -1) {
    QZError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return nullptr;
  }
  return buffer;
}

// The element of the current vertex the writer fills: the first of its usage (when it has one)
// and type whose bit is not yet written. Null after a report.
const VertexElement* FindElement(Buffer_Vertex* buffer, const WriterDesc& desc) {
  const VertexFormat* format = GetVertexFormat(buffer->m_WriteFormat);
  if (format == nullptr) {
    QZError("VERTEX BUILDER: vertex format invalid\n\n");
    return nullptr;
  }
  bool matched = false;
  for (int i = 0; i < format->m_NumElements; ++i) {
    const VertexElement& e = format->m_pElements[i];
    if (e.m_Type != desc.type || (desc.usage != 0 && e.m_Usage != desc.usage)) continue;
    matched = true;
    if ((buffer->m_WrittenBits & e.m_Bit) != 0) continue;
    if (desc.usage != 0) {
      for (int j = 0; j < i; ++j)
        if ((buffer->m_WrittenBits & format->m_pElements[j].m_Bit) == 0)
          dbg_csol->Output("warning - %s - vertex buffer is being filled out of order, should be filled in same order "
                           "as format declaration\n", desc.name);
    }
    return &e;
  }
  QZError(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                  : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  return nullptr;
}

template <int K>
void ValidatingWriter(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const WriterDesc& desc = kWriters[K];
  Result_Real(result, 0);
  Buffer_Vertex* buffer = WritableBuffer(argc, desc, args);
  if (buffer == nullptr) return;
  const VertexFormat* format = GetVertexFormat(buffer->m_WriteFormat);
  if (buffer->m_WrittenBits == 0 && format != nullptr) buffer->Reserve(format->m_Stride);
  const VertexElement* element = FindElement(buffer, desc);
  if (element == nullptr) return;
  desc.read(args, buffer->m_pData + buffer->m_WritePos + element->m_Offset);
  buffer->m_WrittenBits |= element->m_Bit;
  if (buffer->m_WrittenBits == format->m_AllFlags) {
    buffer->m_WrittenBits = 0;
    buffer->m_WritePos += format->m_Stride;
    ++buffer->m_NumVertices;
  }
}

// The buffer the fast writers and the direct entries append to; null (ignored quietly) when it is
// missing, frozen or not begun.
inline Buffer_Vertex* AppendableBuffer(int handle) {
  Buffer_Vertex* buffer = GetBufferVertex(handle);
  return buffer != nullptr && !buffer->m_Frozen && buffer->m_WriteFormat != -1 ? buffer : nullptr;
}

// Where the next element of `size` bytes goes; counts the element (and the vertex it completes).
inline uint8_t* AppendElement(Buffer_Vertex* buffer, uint32_t size) {
  buffer->Reserve(buffer->m_WriteStride);
  uint8_t* at = buffer->m_pData + buffer->m_WritePos;
  buffer->m_WritePos += size;
  if (++buffer->m_ElementCursor >= buffer->m_FormatElements) {
    buffer->m_ElementCursor = 0;
    ++buffer->m_NumVertices;
  }
  return at;
}

template <int K>
void FastWriter(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const WriterDesc& desc = kWriters[K];
  Result_Real(result, 0);
  const int handle = (args[0].kind & MASK_KIND_RVALUE) == VALUE_REAL ? static_cast<int>(args[0].val) : QZGetInt32(args, 0);
  Buffer_Vertex* buffer = AppendableBuffer(handle);
  if (buffer == nullptr) return;
  desc.read(args, AppendElement(buffer, static_cast<uint32_t>(VertexFormat::GetTypeSize(desc.type))));
}

// A direct entry's element: `n` 4-byte words.
template <int N>
inline void AppendWords(int handle, const uint32_t (&words)[N]) {
  Buffer_Vertex* buffer = AppendableBuffer(handle);
  if (buffer != nullptr) std::memcpy(AppendElement(buffer, 4 * N), words, 4 * N);
}
template <int N>
inline void AppendFloats(int handle, const float (&values)[N]) {
  Buffer_Vertex* buffer = AppendableBuffer(handle);
  if (buffer != nullptr) std::memcpy(AppendElement(buffer, 4 * N), values, 4 * N);
}

}  // namespace

uint32_t VertexSubmitPieceSize(int type, uint32_t stride) {
  const uint32_t group = type == ePrim_PointList ? 1 : type == ePrim_LineList ? 2 : type == ePrim_TriangleList ? 3 : 0;
  if (group == 0 || stride == 0) return 0;
  const uint32_t maxCount = static_cast<uint32_t>(Graphics::GetMaxDynamicVertexCount());
  const uint32_t maxSpace = static_cast<uint32_t>(Graphics::GetMaxDynamicVertexSpace());
  const uint32_t piece = maxSpace / stride < maxCount ? maxSpace / stride : maxCount;
  return piece - piece % group;
}

namespace {

// Copies `count` vertices from `bytes` into the batch in pieces the batch can hold; only lists can
// be split. False when the type cannot be split.
bool SubmitInPieces(ePrimType type, Texture* texture, int format, uint32_t stride, const uint8_t* bytes,
                    uint32_t count) {
  const uint32_t maxCount = static_cast<uint32_t>(Graphics::GetMaxDynamicVertexCount());
  const uint32_t maxSpace = static_cast<uint32_t>(Graphics::GetMaxDynamicVertexSpace());
  if (count < maxCount && count * stride < maxSpace) {
    std::memcpy(Graphics::AllocVerts(type, texture, format, static_cast<int>(count)), bytes, count * stride);
    return true;
  }
  const uint32_t piece = VertexSubmitPieceSize(type, stride);
  if (piece == 0) return false;
  for (uint32_t done = 0; done < count; done += piece) {
    const uint32_t n = count - done < piece ? count - done : piece;
    std::memcpy(Graphics::AllocVerts(type, texture, format, static_cast<int>(n)), bytes + done * stride, n * stride);
  }
  return true;
}

void Submit(Buffer_Vertex* buffer, int type, int64_t textureArg) {
  Texture* texture = nullptr;
  if (!ResolveScriptTexture(textureArg, &texture)) return;
  const auto prim = static_cast<ePrimType>(type);
  if (buffer->m_Frozen) {
    if (buffer->m_pVertexBuffer != nullptr && !buffer->m_pVertexBuffer->IsValid()) {
      delete buffer->m_pVertexBuffer;
      buffer->m_pVertexBuffer = nullptr;
    }
    if (buffer->m_pVertexBuffer == nullptr && FreezeBufferVertex(buffer) != 0) return;
    Graphics::Flush();
    Graphics::DrawArrayFromVB(prim, static_cast<int>(buffer->m_NumVertices), 0, buffer->m_Format, texture,
                              buffer->m_pVertexBuffer);
    return;
  }
  const VertexFormat* format = GetVertexFormat(buffer->m_Format);
  if (format == nullptr) {
    QZError("vertex_submit: vertex format invalid");
    return;
  }
  if (buffer->m_NumVertices == 0 || format->m_Stride == 0) return;
  if (!SubmitInPieces(prim, texture, buffer->m_Format, format->m_Stride, buffer->m_pData, buffer->m_NumVertices))
    dbg_csol->Output("vertex_submit()::size exceeds maximum allowable size\n");
}

void F_Submit(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (argc != 3) {
    QZError("vertex_submit: Illegal argument count");
    return;
  }
  Buffer_Vertex* buffer = GetBufferVertex(QZGetInt32(args, 0));
  if (buffer == nullptr) {
    QZError("vertex_submit: Illegal vertex buffer specified.");
    return;
  }
  if (buffer->m_Format == -1) {
    QZError("vertex_submit: Must finish with vertex_end() before submitting.");
    return;
  }
  const int type = QZGetInt32(args, 1);
  if (type < ePrim_PointList || type > (buffer->m_Frozen ? ePrim_TriangleStrip : ePrim_TriangleFan)) {
    QZError("vertex_submit: Primitive type error.");
    return;
  }
  Submit(buffer, type, QZGetPtrOrInt(args, 2));
}

void F_Submit_Fast(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  Buffer_Vertex* buffer = GetBufferVertex(QZGetInt32(args, 0));
  const int type = QZGetInt32(args, 1);
  if (buffer == nullptr || buffer->m_Format == -1 || type < ePrim_PointList || type > ePrim_TriangleFan) return;
  if (buffer->m_Frozen && type == ePrim_TriangleFan) return;
  Submit(buffer, type, QZGetPtrOrInt(args, 2));
}

void F_Freeze(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (argc != 1) {
    QZError("vertex_freeze: Illegal argument count");
    return;
  }
  Buffer_Vertex* buffer = GetBufferVertex(QZGetInt32(args, 0));
  if (buffer == nullptr || buffer->m_Frozen) {
    QZError("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  if (buffer->m_WriteFormat != -1) {
    QZError("vertex_freeze: must end the vertex builder first");
    return;
  }
  Result_Real(result, FreezeBufferVertex(buffer));
}

void F_Freeze_Fast(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  Buffer_Vertex* buffer = GetBufferVertex(QZGetInt32(args, 0));
  if (buffer == nullptr || buffer->m_Frozen || buffer->m_WriteFormat != -1 || buffer->m_Format == -1) return;
  Result_Real(result, FreezeBufferVertex(buffer));
}

void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Result_Real(result, -1);
  if (argc != 0) {
    QZError("vertex_create_buffer: Illegal argument count");
    return;
  }
  Result_Real(result, AllocBufferVertex(32768));
}

void F_Create_Ext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const uint32_t size = QZGetUint32(args, 0);
  Result_Real(result, AllocBufferVertex(size < 256 ? 256 : static_cast<int>(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size)));
}

void F_Delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (argc != 1) {
    QZError("vertex_delete_buffer: Illegal argument count");
    return;
  }
  if (!FreeBufferVertex(QZGetInt32(args, 0))) QZError("vertex_delete_buffer: Invalid vertex buffer specified");
}

void Begin(int handle, int id) {
  Buffer_Vertex* buffer = GetBufferVertex(handle);
  if (buffer == nullptr || buffer->m_Frozen) {
    QZError("Illegal vertex buffer specified");
    return;
  }
  VertexFormat* format = GetVertexFormat(id);
  if (format == nullptr) {
    QZError("Illegal vertex format specified");
    return;
  }
  buffer->m_WrittenBits = 0;
  buffer->m_WritePos = 0;
  buffer->m_ElementCursor = 0;
  buffer->m_NumVertices = 0;
  buffer->m_WriteFormat = id;
  buffer->m_FormatElements = static_cast<uint32_t>(format->m_NumElements);
  buffer->m_pWriteFormat = format;
  buffer->m_WriteStride = format->m_Stride;
}

void F_Begin(RValue&, CInstance*, CInstance*, int, RValue* args) { Begin(QZGetInt32(args, 0), QZGetInt32(args, 1)); }

void End(int handle) {
  Buffer_Vertex* buffer = GetBufferVertex(handle);
  if (buffer == nullptr || buffer->m_Frozen) {
    QZError("Illegal vertex buffer specified.");
    return;
  }
  if (buffer->m_WrittenBits != 0) {
    QZError("Must finish writing vertex before end.");
    return;
  }
  buffer->m_Format = buffer->m_WriteFormat;
  buffer->m_WriteFormat = -1;
  buffer->m_pWriteFormat = nullptr;
}

void F_End(RValue&, CInstance*, CInstance*, int, RValue* args) { End(QZGetInt32(args, 0)); }

void F_GetNumber(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, 0);
  if (argc != 1) {
    QZError("vertex_get_number: Illegal argument count");
    return;
  }
  const Buffer_Vertex* buffer = GetBufferVertex(QZGetInt32(args, 0));
  if (buffer == nullptr) {
    QZError("vertex_get_number: specified vertex buffer doesn't exists");
    return;
  }
  Result_Real(result, buffer->m_NumVertices);
}

void F_GetBufferSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  const Buffer_Vertex* buffer = GetBufferVertex(QZGetInt32(args, 0));
  if (buffer == nullptr) {
    QZError("Vertex Buffer index is out of range");
    return;
  }
  Result_Real(result, buffer->m_Capacity);
}

// The checks shared by the two conversions from byte buffers; false after a report.
bool ConversionSources(const char* name, int argc, int expected, RValue* args, IBuffer** source,
                       VertexFormat** format) {
  if (argc != expected) {
    QZError("%s: Illegal argument count", name);
    return false;
  }
  *source = GetIBuffer(QZGetInt32(args, 0));
  if (*source == nullptr) {
    QZError("%s: specified buffer doesn't exists", name);
    return false;
  }
  *format = GetVertexFormat(QZGetInt32(args, 1));
  if (*format == nullptr) {
    QZError("%s: specified vertex format doesn't exist", name);
    return false;
  }
  // A format without elements has no vertex size, so no vertex count.
  if ((*format)->m_Stride == 0) {
    QZError("%s: could not create vertex buffer", name);
    return false;
  }
  return true;
}

// Makes a finished buffer of `count` vertices in `format`, `bytes` long; its handle.
int NewFinishedBuffer(const VertexFormat* format, uint32_t bytes, uint32_t capacity, uint32_t count) {
  const int handle = AllocBufferVertex(static_cast<int>(capacity));
  Buffer_Vertex* buffer = GetBufferVertex(handle);
  buffer->m_Format = format->m_ID;
  buffer->m_WritePos = bytes;
  buffer->m_NumVertices = count;
  buffer->m_FormatElements = static_cast<uint32_t>(format->m_NumElements);
  return handle;
}

void F_CreateFromBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  IBuffer* source = nullptr;
  VertexFormat* format = nullptr;
  if (!ConversionSources("vertex_create_buffer_from_buffer", argc, 2, args, &source, &format)) return;
  const uint32_t used = source->m_UsedSize > 0 ? static_cast<uint32_t>(source->m_UsedSize) : 0u;
  const int handle = NewFinishedBuffer(format, used, used < 256 ? 256 : used, used / format->m_Stride);
  if (used > 0) std::memcpy(GetBufferVertex(handle)->m_pData, source->m_pData, used);
  Result_Real(result, handle);
}

void F_CreateFromBufferExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  IBuffer* source = nullptr;
  VertexFormat* format = nullptr;
  const char* name = "vertex_create_buffer_from_buffer_ext";
  if (!ConversionSources(name, argc, 4, args, &source, &format)) return;
  const int offset = QZGetInt32(args, 2), count = QZGetInt32(args, 3);
  const int64_t bytes = static_cast<int64_t>(count) * format->m_Stride;
  if (count < 0 || bytes > 0x7FFFFFFF) {
    QZError("%s: could not create vertex buffer", name);
    return;
  }
  const int handle = NewFinishedBuffer(format, static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes),
                                       static_cast<uint32_t>(count));
  if (bytes > 0)
    IBuffer::CopyMemoryToMemory(GetBufferVertex(handle)->m_pData, static_cast<int>(bytes), source->m_pData,
                                source->m_Size, offset, static_cast<int>(bytes), 0, false,
                                source->m_Type == eBuffer_Format_Wrap);
  Result_Real(result, handle);
}

struct Pair {
  TRoutine validating, fast;
};
template <int K>
constexpr Pair WriterPair() {
  return {ValidatingWriter<K>, FastWriter<K>};
}
const Pair kWriterHandlers[W_Count] = {WriterPair<0>(), WriterPair<1>(), WriterPair<2>(), WriterPair<3>(),
                                       WriterPair<4>(), WriterPair<5>(), WriterPair<6>(), WriterPair<7>(),
                                       WriterPair<8>(), WriterPair<9>(), WriterPair<10>()};

}  // namespace

void InitBufferVertexFunctions() {
  Function_Add("vertex_create_buffer", F_Create, 0, true);
  Function_Add("vertex_create_buffer_ext", F_Create_Ext, 1, true);
  Function_Add("vertex_delete_buffer", F_Delete, 1, true);
  Function_Add("vertex_begin", F_Begin, 2, true);
  Function_Add("vertex_end", F_End, 1, true);
  for (int k = W_Position; k <= W_Colour; ++k)
    Function_Add(kWriters[k].name, kWriterHandlers[k].validating, kWriters[k].argc, true);
  Function_Add("vertex_color", kWriterHandlers[W_Colour].validating, 3, true);
  for (int k = W_ARGB; k < W_Count; ++k)
    Function_Add(kWriters[k].name, kWriterHandlers[k].validating, kWriters[k].argc, true);
  Function_Add("vertex_submit", F_Submit, 3, true);
  Function_Add("vertex_freeze", F_Freeze, 1, true);
  Function_Add("vertex_get_number", F_GetNumber, 1, true);
  Function_Add("vertex_get_buffer_size", F_GetBufferSize, 1, true);
  Function_Add("vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2, true);
  Function_Add("vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4, true);
}

void Setup_VertexBufferFunctions(bool debug) {
  for (int k = 0; k < W_Count; ++k)
    Function_Replace(kWriters[k].name, debug ? kWriterHandlers[k].validating : kWriterHandlers[k].fast);
  Function_Replace("vertex_color", debug ? kWriterHandlers[W_Colour].validating : kWriterHandlers[W_Colour].fast);
  Function_Replace("vertex_submit", debug ? F_Submit : F_Submit_Fast);
  Function_Replace("vertex_freeze", debug ? F_Freeze : F_Freeze_Fast);
}

void QZKQL_vertex_begin(int buffer, int format) { Begin(buffer, format); }
void QZKQL_vertex_end(int buffer) { End(buffer); }
void QZKQL_vertex_position(int buffer, float x, float y) { AppendFloats(buffer, {x, y}); }
void QZKQL_vertex_position_3d(int buffer, float x, float y, float z) { AppendFloats(buffer, {x, y, z}); }
void QZKQL_vertex_colour(int buffer, int colour, float alpha) { AppendWords(buffer, {ColourWord(colour, alpha)}); }
void QZKQL_vertex_argb(int buffer, uint32_t argb) { AppendWords(buffer, {ARGBWord(argb)}); }
void QZKQL_vertex_texcoord(int buffer, float u, float v) { AppendFloats(buffer, {u, v}); }
void QZKQL_vertex_normal(int buffer, float x, float y, float z) { AppendFloats(buffer, {x, y, z}); }
void QZKQL_vertex_float1(int buffer, float f1) { AppendFloats(buffer, {f1}); }
void QZKQL_vertex_float2(int buffer, float f1, float f2) { AppendFloats(buffer, {f1, f2}); }
void QZKQL_vertex_float3(int buffer, float f1, float f2, float f3) { AppendFloats(buffer, {f1, f2, f3}); }
void QZKQL_vertex_float4(int buffer, float f1, float f2, float f3, float f4) { AppendFloats(buffer, {f1, f2, f3, f4}); }
void QZKQL_vertex_ubyte4(int buffer, uint32_t b1, uint32_t b2, uint32_t b3, uint32_t b4) {
  AppendWords(buffer, {(b1 & 0xFFu) | (b2 & 0xFFu) << 8 | (b3 & 0xFFu) << 16 | (b4 & 0xFFu) << 24});
}
