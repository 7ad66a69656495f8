// The typed fields of saved games (s32, u32, f32, f64, texts), written and read through a buffer's
// typed operations, so each is little-endian and placed by the buffer's alignment.
//
// SaveReader's failure is sticky: once a field cannot be read (the buffer ends first) every later
// read gives 0 (or null) and Ok() stays false, so a reader checks once per record instead of per
// field. Counts are checked against the bytes left before anything is made for them. Main thread
// only, like the buffers.
#pragma once

#include <cstdint>

class IBuffer;

class SaveWriter {
 public:
  explicit SaveWriter(IBuffer* buffer) : m_pBuffer(buffer) {}
  void S32(int32_t v);
  void U32(uint32_t v);
  void F32(float v);
  void F64(double v);
  // A text and its 0 byte; null writes the empty text.
  void Text(const char* text);
  IBuffer* Buffer() const { return m_pBuffer; }

 private:
  IBuffer* m_pBuffer;
};

class SaveReader {
 public:
  explicit SaveReader(IBuffer* buffer) : m_pBuffer(buffer) {}
  int32_t S32();
  uint32_t U32();
  float F32();
  double F64();
  bool Bool() { return S32() != 0; }
  // A new memory-manager text (the caller frees it), or null on failure.
  char* Text();
  // A count of records each taking at least minBytes: false (and the reader failed) when it is
  // negative or more than the bytes left could hold.
  bool Count(int32_t* count, int minBytes);
  // Marks the stream as damaged (a reader's own check failed).
  void Fail() { m_ok = false; }
  bool Ok() const { return m_ok; }
  int BytesLeft() const;
  IBuffer* Buffer() const { return m_pBuffer; }

 private:
  IBuffer* m_pBuffer;
  bool m_ok = true;
};
