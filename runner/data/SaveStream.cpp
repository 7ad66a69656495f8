// Saved-game fields over the buffer's typed operations; see SaveStream.h.
#include "data/SaveStream.h"

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "data/Buffer.h"

namespace {

// Every typed writer passes its number as a real RValue and lets the buffer convert it to the
// field's type. A double holds every int32, uint32 and float value exactly, so nothing is lost on
// the way, e.g. U32(4000000000).
void WriteNumber(IBuffer* buffer, int type, double number) {
  RValue v;
  v.val = number;
  v.flags = 0;
  v.kind = VALUE_REAL;
  buffer->Write(type, &v);
}

}  // namespace

void SaveWriter::S32(int32_t v) { WriteNumber(m_pBuffer, eBuffer_S32, v); }
void SaveWriter::U32(uint32_t v) { WriteNumber(m_pBuffer, eBuffer_U32, v); }
void SaveWriter::F32(float v) { WriteNumber(m_pBuffer, eBuffer_F32, v); }
void SaveWriter::F64(double v) { WriteNumber(m_pBuffer, eBuffer_F64, v); }
void SaveWriter::Text(const char* text) { m_pBuffer->Write(text != nullptr ? text : ""); }

namespace {

// One field; false when the buffer ends first. Integers arrive as int32 or int64 values, floats
// as reals.
bool ReadField(IBuffer* buffer, int type, RValue* out) {
  // Starts from a zeroed real, so the conversion after the read never sees leftover stack bytes of
  // the caller's RValue.
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  return buffer->Read(type, out) == BUFFER_OK;
}

}  // namespace

int32_t SaveReader::S32() {
  RValue v;
  // Once m_ok is false, no later read touches the buffer, so the position stays where the first
  // failure left it and every result is 0.
  if (!m_ok || !ReadField(m_pBuffer, eBuffer_S32, &v)) m_ok = false;
  return m_ok ? INT32_RValue(&v) : 0;
}

uint32_t SaveReader::U32() {
  RValue v;
  if (!m_ok || !ReadField(m_pBuffer, eBuffer_U32, &v)) m_ok = false;
  // Converted through int64 because a stored u32 such as 3000000000 is above int32's range; the
  // cast back keeps the value.
  return m_ok ? static_cast<uint32_t>(INT64_RValue(&v)) : 0;
}

float SaveReader::F32() {
  RValue v;
  if (!m_ok || !ReadField(m_pBuffer, eBuffer_F32, &v)) m_ok = false;
  return m_ok ? static_cast<float>(REAL_RValue(&v)) : 0.0f;
}

double SaveReader::F64() {
  RValue v;
  if (!m_ok || !ReadField(m_pBuffer, eBuffer_F64, &v)) m_ok = false;
  return m_ok ? REAL_RValue(&v) : 0.0;
}

char* SaveReader::Text() {
  char* text = m_ok ? m_pBuffer->ReadString() : nullptr;
  if (text == nullptr) m_ok = false;
  return text;
}

int SaveReader::BytesLeft() const {
  // A seek may leave the position past the size, which would give a negative count; it is clamped
  // to 0.
  const int left = m_pBuffer->m_Size - m_pBuffer->m_Seek;
  return left > 0 ? left : 0;
}

bool SaveReader::Count(int32_t* count, int minBytes) {
  *count = S32();
  // Checked before the caller allocates anything: with 100 bytes left and minBytes 8, a count of
  // 12 passes and 13 fails. A minBytes of 0 or less counts as 1.
  if (m_ok && (*count < 0 || *count > BytesLeft() / (minBytes > 0 ? minBytes : 1))) m_ok = false;
  if (!m_ok) *count = 0;
  return m_ok;
}
