// The value record of saved games (RValue::Serialise and RValue::DeSerialise, declared with the
// value in core/RValue.h): written and read through a buffer's typed operations, so every field is
// little-endian and placed by the buffer's alignment.
#include <cstdint>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "data/Buffer.h"

namespace {

// The smallest record is a kind word: an array length that more records than that could not fit
// in the rest of the buffer is a damaged stream, refused before anything is allocated for it.
constexpr int kSmallestRecord = 4;

void WriteNumber(IBuffer* buffer, int type, double number) {
  RValue v;
  v.val = number;
  v.flags = 0;
  v.kind = VALUE_REAL;
  buffer->Write(type, &v);
}

void WriteInt64(IBuffer* buffer, int64_t number) {
  RValue v;
  v.v64 = number;
  v.flags = 0;
  v.kind = VALUE_INT64;
  buffer->Write(eBuffer_U64, &v);
}

// Reads one typed field; false when the buffer ends first.
bool ReadField(IBuffer* buffer, int type, RValue* out) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  return buffer->Read(type, out) == BUFFER_OK;
}

}  // namespace

void RValue::Serialise(IBuffer* buffer) const {
  WriteNumber(buffer, eBuffer_U32, static_cast<double>(kind));
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      WriteNumber(buffer, eBuffer_F64, val);
      break;
    case VALUE_STRING: {
      const char* text = pRefString != nullptr ? pRefString->get() : nullptr;
      buffer->Write(text != nullptr ? text : "");
      break;
    }
    case VALUE_ARRAY: {
      int length = pRefArray != nullptr ? pRefArray->m_length : 0;
      WriteNumber(buffer, eBuffer_S32, length);
      for (int i = 0; i < length; ++i) pRefArray->m_pArray[i].Serialise(buffer);
      break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
      WriteInt64(buffer, v64);
      break;
    case VALUE_INT32:
      WriteNumber(buffer, eBuffer_S32, v32);
      break;
    default:
      break;
  }
}

namespace {

// Arrays nested deeper than this are a damaged (or hostile) stream: each level costs a frame of
// the reader's recursion.
constexpr int kDeepestArray = 10000;

bool ReadValue(RValue* value, IBuffer* buffer, int depth);

}  // namespace

bool RValue::DeSerialise(IBuffer* buffer) { return ReadValue(this, buffer, 0); }

namespace {

bool ReadValue(RValue* value, IBuffer* buffer, int depth) {
  RValue field;
  int64_t& v64 = value->v64;
  uint32_t& kind = value->kind;
  v64 = 0;
  kind = VALUE_UNDEFINED;
  if (!ReadField(buffer, eBuffer_S32, &field)) return false;
  const uint32_t readKind = static_cast<uint32_t>(INT32_RValue(&field));
  switch (readKind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (!ReadField(buffer, eBuffer_F64, &field)) return false;
      value->val = field.val;
      break;
    case VALUE_STRING: {
      char* text = buffer->ReadString();
      if (text == nullptr) return false;
      QZCreateString(value, text);
      MemoryManager::Free(text);
      return true;
    }
    case VALUE_ARRAY: {
      if (!ReadField(buffer, eBuffer_S32, &field)) return false;
      const int length = INT32_RValue(&field);
      const int left = buffer->m_Size - buffer->m_Seek;
      if (length < 0 || length > left / kSmallestRecord || depth >= kDeepestArray) return false;
      RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
      value->pRefArray = array;
      kind = VALUE_ARRAY;
      if (length > 0) array->Resize(length);
      for (int i = 0; i < length; ++i)
        if (!ReadValue(&array->m_pArray[i], buffer, depth + 1)) return false;
      return true;
    }
    case VALUE_PTR:
    case VALUE_INT64:
      if (!ReadField(buffer, eBuffer_U64, &field)) return false;
      v64 = field.v64;
      break;
    case VALUE_INT32:
      if (!ReadField(buffer, eBuffer_S32, &field)) return false;
      value->v32 = INT32_RValue(&field);
      break;
    default:
      break;
  }
  kind = readKind;
  return true;
}

}  // namespace
