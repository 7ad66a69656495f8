// The buffer table: the small non-negative numbers game code uses for buffers. An entry is empty,
// holds a buffer, or is reserved while a buffer is being made; numbers are reused once an entry is
// empty again, the lowest first. The table grows by doubling (32 entries at first) and never
// shrinks.
//
// "Buffer_Alloc" is held only while a free entry is chosen, so entries can be reserved from any
// thread (it is biased to the first thread that takes it, the game thread: other threads' holds
// cost more); everything else runs under the buffer mutex (BufferMutex.h), which the main loop
// holds across the step.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class IBuffer;

extern IBuffer** g_Buffers;
extern int g_BufferCount;

// Reserves the lowest empty entry, growing the table when none is empty.
int AllocBuffer();
// A new buffer of that kind in a new entry; -1 after reporting an unknown kind.
int CreateBuffer(int size, int kind, int alignment);
// A buffer around existing memory (a fast buffer copies it and keeps its cursor at the end); the
// used size is the whole size.
int AllocateIBuffer(void* memory, int size, bool owns, int kind, int alignment);
// The mark of an entry reserved while its buffer is being made.
inline IBuffer* const kBufferReserved = reinterpret_cast<IBuffer*>(static_cast<uintptr_t>(1));

// The buffer of that number, or null (negative, past the table, empty or reserved).
inline IBuffer* GetIBuffer(int number) {
  if (static_cast<unsigned>(number) >= static_cast<unsigned>(g_BufferCount)) return nullptr;
  IBuffer* b = g_Buffers[number];
  return b == kBufferReserved ? nullptr : b;
}
IBuffer* GetIBuffer(const void* data);
// Deletes the buffer of a number the caller made and empties the entry.
void FreeIBuffer(int number);
// count = the entry count; returns the number of buffers.
int CountBuffers(int& count);
int BufferManager_GetBufferCount();
// WriteArray(u8) on the buffer; -1 after "Illegal Buffer Index %d".
int Buffer_Write_Array(int number, const uint8_t* bytes, int count);
// buffer_write for compiled code: the Write status; -1 after "Illegal Buffer Index %d".
int QZKQL_BUFFER_Write(int number, int type, RValue* value);
// Deletes every buffer (shut-down).
void FreeAllBuffers();
void TestBuffers();
