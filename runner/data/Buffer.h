// Byte buffers: a block of bytes with a read/write cursor that game code fills and reads value by
// value, and the runner's general byte container (saved games, surfaces, vertex data, extensions).
//
// Kinds (fixed at creation): 0 fixed, 1 grow (writes past the end double the block), 2 wrap
// (everything continues at byte 0), 3 fast (single unsigned bytes only), 4 vertex (as fixed).
// Element types 1..13 (u8 .. text), all little-endian. Typed Write and Read first move the cursor
// to the next multiple of the alignment, counted with the wrap phase on kind 2 so that alignment
// follows the stream of bytes rather than byte 0 of the block.
//
// Operations report by status and never raise: 0 success, -1 bad type or no text, -2 no room,
// -4 type not allowed on a fast buffer; a read past the end gives the real -3 with status -1.
// Nothing writes outside the block, whatever offsets and sizes a caller passes.
//
// No lock of its own: callers hold the buffer mutex (BufferTable.h). Memory comes from the
// memory manager.
#pragma once

#include <cstdint>

#include "core/RValue.h"

enum eBuffer_Format {
  eBuffer_Format_Fixed = 0,
  eBuffer_Format_Grow = 1,
  eBuffer_Format_Wrap = 2,
  eBuffer_Format_Fast = 3,
  eBuffer_Format_VBuffer = 4,
};

enum eBuffer_Type {
  eBuffer_None = 0,
  eBuffer_U8 = 1,
  eBuffer_S8 = 2,
  eBuffer_U16 = 3,
  eBuffer_S16 = 4,
  eBuffer_U32 = 5,
  eBuffer_S32 = 6,
  eBuffer_F16 = 7,
  eBuffer_F32 = 8,
  eBuffer_F64 = 9,
  eBuffer_Bool = 10,
  eBuffer_String = 11,
  eBuffer_U64 = 12,
  eBuffer_Text = 13,
};

enum eBuffer_Seek {
  eBuffer_Seek_Start = 0,
  eBuffer_Seek_Relative = 1,
  eBuffer_Seek_End = 2,
};

// Status values of the typed operations.
constexpr int BUFFER_OK = 0;
constexpr int BUFFER_BAD_TYPE = -1;
constexpr int BUFFER_NO_ROOM = -2;
constexpr int BUFFER_NOT_FAST_TYPE = -4;

// Byte size of an element type: 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8 for 1..12; 0 otherwise.
int SizeOf(int type);
// 1..1024 rounded up to a power of two (above 512 gives 1024, below 2 gives 1).
int GetPOW2Alignment(int n);

// Half precision (IEEE binary16) from and to the bits of a single float: nearest rounding with
// halves away from zero; magnitudes from 65536 up become infinity, tiny values a signed zero.
uint16_t half_from_float(uint32_t f);
uint32_t half_to_float(uint16_t h);
uint16_t half_add(uint16_t a, uint16_t b);
uint16_t half_mul(uint16_t a, uint16_t b);

class IBuffer {
 public:
  // Size 0, alignment 1, kind grow, no memory: for buffers a load or a decode will fill.
  IBuffer();
  // A zeroed block of size bytes; alignment is taken modulo 512 and rounded up to a power of two.
  IBuffer(int size, int kind, int alignment);
  // Wraps caller memory (not realigned); destruction frees it only when owns is set.
  IBuffer(void* memory, int size, int kind, int alignment, bool owns);
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // ---- Typed access (statuses above) ----
  // Not virtual: the kind is tested inline (the fast kind has its own four), which keeps the call
  // from game code direct.
  int Write(int type, RValue* value);
  int Read(int type, RValue* result);
  // At a byte offset, no alignment, cursor unchanged. Peek leaves result untouched when the
  // offset is out of range.
  void Peek(int offset, int type, RValue* result);
  void Poke(int offset, int type, RValue* value);
  // Mode 0 from the start, 1 relative, 2 back from the end; returns the new cursor.
  virtual int Seek(int mode, int offset);
  // Appends raw bytes at the cursor (type must be u8; no alignment).
  virtual int WriteArray(int type, const uint8_t* bytes, int count);

  // ---- Raw and convenience access ----
  // elementSize x count bytes at the cursor, no alignment; the bytes copied.
  int Write(const void* bytes, int elementSize, int count);
  int Read(void* bytes, int elementSize, int count);
  // A text as a buffer_string; null writes the text "\x04".
  int Write(const char* text);
  // A buffer_string read as a new memory-manager text (QZStrDup), or null.
  char* ReadString();

  // ---- Whole-buffer operations ----
  virtual void Resize(int newSize);
  // This buffer's whole capacity into destination (which may grow or wrap by its kind).
  virtual void Copy(int sourceOffset, int size, IBuffer* destination, int destinationOffset);
  virtual void Fill(int offset, int size, int type, RValue* value, int stride, bool zeroGaps);

  // ---- Files, memory blocks, compression, encodings, digests, surfaces (BufferFiles.cpp) ----
  // The used range [offset, offset + size) as the whole content of a save-area file.
  virtual bool Save(const char* fileName, int offset, int size);
  // A file from the save area, else the bundle, copied in at destinationOffset.
  virtual bool Load(const char* fileName, int sourceOffset, int size, int destinationOffset);
  // result: a new memory-manager text (caller frees); unchanged for a null result pointer.
  virtual void Base64encode(char** result, int offset, int size);
  virtual bool Base64decode(const char* text, int destinationOffset, int size);
  virtual void MD5(char** result, int offset, int size);
  virtual void SHA1(char** result, int offset, int size);
  virtual void CRC32(double* result, int offset, int size);
  virtual void GetSurface(int surface);
  virtual void SetSurface(int surface, int offset);
  // New memory-manager blocks (caller owns), or null.
  virtual uint8_t* Compress(int offset, int size, int* length);
  virtual uint8_t* Decompress(int* length);
  bool SaveToFileInMemory(uint8_t** bytes, int* length, int offset, int size, bool wrap);
  bool LoadFromFileInMemory(const uint8_t* bytes, int length, int sourceOffset, int size, int destinationOffset);

  // ---- Range copies shared by many callers ----
  // Copies size bytes (negative: all of source) from source + sourceOffset into destination at
  // destinationOffset. Returns the destination offset after the copy, or -1 when nothing could
  // be placed.
  static int CopyMemoryToBuffer(IBuffer* destination, const uint8_t* source, int sourceSize, int sourceOffset, int size,
                                int destinationOffset, bool allowGrow, bool destinationWraps, bool sourceWraps);
  static int CopyMemoryToMemory(uint8_t* destination, int destinationSize, const uint8_t* source, int sourceSize,
                                int sourceOffset, int size, int destinationOffset, bool destinationWraps, bool sourceWraps);

  // The used-range rule of the file and encoding operations: offset clamped into the used size,
  // a negative size meaning all of it; false for an empty range.
  bool UsedRange(int& offset, int& size) const;

  uint8_t* m_pRAWUnalignedData = nullptr;  // the block as allocated (owned when m_OwnsMemory)
  int m_AllocSize = 0;                      // its length: size + alignment
  uint8_t* m_pData = nullptr;               // first aligned byte of the block
  int m_Size = 0;                           // capacity in bytes
  int m_Alignment = 1;                      // power of two, 1..512
  int m_Type = eBuffer_Format_Grow;         // eBuffer_Format
  int m_Seek = 0;                           // the cursor
  int m_UsedSize = 0;                       // high-water mark of bytes written, never above m_Size
  int m_WrapOffset = 0;                     // kind 2: alignment phase carried over each wrap
  RValue m_Value;                           // scratch value of Write(text) / ReadString()
  bool m_OwnsMemory = true;
  int m_RefCount = 0;                       // pending users of the memory; no deletion while > 0

 protected:
  // Moves the cursor to the next aligned place (Write and Read).
  void AlignCursor();
  // Kind 2: one byte done at the cursor; wraps the cursor and the phase at the end.
  void StepWrapped();
  // Allocates a block of size + alignment (zeroed when clear) and points m_pData at its aligned
  // start.
  bool AllocateBlock(int size, bool clear = true);
  // The fast kind's typed operations.
  int FastWrite(int type, RValue* value);
  int FastRead(int type, RValue* result);
  void FastPeek(int offset, int type, RValue* result);
  void FastPoke(int offset, int type, RValue* value);
  void RaiseUsed(int end) {
    if (end > m_UsedSize) m_UsedSize = end < m_Size ? end : m_Size;
  }
};

// Kinds 0, 1, 2 and 4.
class Buffer_Standard : public IBuffer {
 public:
  using IBuffer::IBuffer;
};

// Kind 3: its typed operations handle only buffer_u8, without alignment, wrap or growth (the
// typed operations test the kind and take the fast forms).
class Buffer_Fast : public IBuffer {
 public:
  using IBuffer::IBuffer;
};
