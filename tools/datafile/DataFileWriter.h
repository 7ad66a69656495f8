// Writer of game data files: a "FORM" container holding 4-byte aligned chunks, a string pool and
// file-absolute 32-bit references that are resolved when the file is finished.
//
// Usage: open chunks with BeginChunk/EndChunk, write fields with the typed writers, refer to places
// written later through labels (NewLabel, Ref, Bind) and to strings through StringRef. Finish()
// appends the string pool as a "STRG" chunk, patches every reference and the container length, and
// returns the bytes. The raw writers and FinishOptions exist to make deliberately broken files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace datafile {

using Bytes = std::vector<uint8_t>;

struct Label {
  int id = -1;
};

struct FinishOptions {
  std::optional<uint32_t> containerLength;  // override the length word (normally file length - 8)
  bool stringChunk = true;                  // append the pooled strings as a "STRG" chunk
  char magic[4] = {'F', 'O', 'R', 'M'};
};

class Writer {
 public:
  Writer();

  // Chunks. EndChunk writes the chunk's length and pads the file to a multiple of 4.
  void BeginChunk(std::string_view id);
  void EndChunk();
  // A whole chunk with the given data; the declared length defaults to the data's size.
  void Chunk(std::string_view id, const Bytes& data, std::optional<uint32_t> declaredLength = {});

  // Fields, little-endian, appended at the current position.
  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v);
  void I64(int64_t v);
  void F32(float v);
  void F64(double v);
  void Raw(const void* data, size_t size);
  void Raw(const Bytes& data) { Raw(data.data(), data.size()); }
  void Zeros(size_t count);
  void Align(size_t alignment);

  // References: u32 offsets from the start of the file, 0 meaning none.
  Label NewLabel();
  void Bind(Label label);                 // the label now names the current position
  void BindAt(Label label, size_t offset);
  void Ref(Label label);                  // writes a placeholder patched by Finish
  void NullRef() { U32(0); }
  void StringRef(std::string_view text);  // reference to the pooled, NUL-terminated text
  // A list of records: u32 count, then count references; returns one label per record.
  std::vector<Label> RefList(size_t count);

  size_t Position() const { return bytes_.size(); }
  void PatchU32(size_t offset, uint32_t v);

  Bytes Finish(const FinishOptions& options = {});

 private:
  struct Fixup {
    size_t at;
    int label;
  };
  Bytes bytes_;
  std::vector<int64_t> labels_;             // bound offset, or -1
  std::vector<Fixup> fixups_;
  std::vector<std::string> strings_;        // pool, in first-use order
  std::unordered_map<std::string, int> stringLabels_;
  int64_t chunkStart_ = -1;                 // offset of the open chunk's header
  bool finished_ = false;
};

bool WriteFile(const std::string& path, const Bytes& bytes);

// Reading helpers for tests and tools: little-endian fields at an offset.
uint32_t ReadU32(const Bytes& bytes, size_t offset);
std::string ReadCString(const Bytes& bytes, size_t offset);
// The offset of the data of the first chunk with the given id, or 0 when the file has none.
size_t FindChunk(const Bytes& bytes, const char* id);

}  // namespace datafile
