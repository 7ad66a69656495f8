// The text form of ds containers: a little-endian record turned into upper-case hexadecimal text
// (CStream::ConvertToString). A record starts with an int32 of 100 x container code + version
// (codes 1 stack, 2 queue, 3 list, 4 map, 5 priority queue, 6 grid); writers write version 3,
// readers accept 1 to 3. Values are an int32 kind code and a payload by kind (WriteValue); the
// ownership marks are never written.
//
// Games keep these texts in their own save files, so the writer's output and the forms the
// readers accept are a stored format.
#pragma once

#include "core/MemoryManager.h"
#include "core/RValue.h"

class CStream;

// Value forms of ReadValue.
enum eDSReadMode {
  eDSRead_Current = 0,  // version 3
  eDSRead_Legacy = 1,   // every value: kind code, double, string
  eDSRead_Version1 = 2, // only reals, strings and arrays of rows carry payloads
  eDSRead_Version2 = 3, // arrays carry a row count first
};

void WriteValue(CStream& stream, const RValue& value);
// Reads one value into value (its old payload released). False when a count in the text is
// negative or larger than the bytes left could hold; value is then undefined.
bool ReadValue(RValue& value, CStream& stream, int mode);

// Whether count items of at least minBytes each can still follow in the stream.
bool DS_CountFits(const CStream& stream, int count, int minBytes);

// The header of a record written now (version 3) for a container code.
inline int DS_Header(int code) { return code * 100 + 3; }
// The value form a header selects for a container code, or -1 when the header is not one of
// that container's; legacy selects the legacy form for accepted headers.
int DS_ReadModeForHeader(int header, int code, bool legacy);

// The write built-ins' result: a new string with the container's text form.
template <typename T>
void DS_WriteResult(RValue& result, T* container) {
  const char* text = nullptr;
  container->WriteToString(text);
  QZCreateString(&result, text);
  MemoryManager::Free(text);
}
