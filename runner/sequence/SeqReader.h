// A bounded cursor over sequence and curve records: every read is checked against the end of the
// chunk (or, for a sprite's own sequence, of the file) it was made for. A read past that end marks
// the reader failed and gives 0; callers check ok once a record is done. Texts are file offsets
// resolved within the loaded file. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct SeqReader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;

  SeqReader(const uint8_t* at, const uint8_t* limit) : p(at), end(limit) {
    if (p == nullptr || end == nullptr || p > end) Fail();
  }

  void Fail() {
    ok = false;
    p = end;
  }
  bool Has(size_t n) const { return ok && n <= static_cast<size_t>(end - p); }
  // Whether count records of at least size bytes each can still follow (count > 0 assumed).
  bool Fits(int32_t count, size_t size) const {
    return ok && static_cast<uint64_t>(count) * size <= static_cast<uint64_t>(end - p);
  }
  uint32_t U32() {
    if (!Has(4)) {
      Fail();
      return 0;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // The text named by the next word (null for offset 0); a text that does not end inside the
  // file fails the reader.
  const char* String();
  // Moves up to the next multiple of 4 counted from the start of the file.
  void AlignToFile();
};

// A chunk's table of records: a word not read, the count, then count file offsets (0: none).
struct SeqRecordTable {
  SeqRecordTable(const uint8_t* chunk, uint32_t size);
  // Record i's offset in the file.
  uint32_t Offset(int32_t i) const;
  // A reader from record i to the chunk's end; failed when the record does not start inside the
  // chunk.
  SeqReader Record(int32_t i) const;

  const uint8_t* chunk;
  uint32_t size;
  int32_t count = 0;  // 0 when the table does not fit in the chunk
  bool fits = false;  // the version word and the count (0 or more) with its offsets fit in the chunk
};
