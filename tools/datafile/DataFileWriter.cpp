// Writer of game data files; see DataFileWriter.h.
#include "datafile/DataFileWriter.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace datafile {

// Container header: magic and length word, both patched by Finish.
Writer::Writer() : bytes_{'F', 'O', 'R', 'M', 0, 0, 0, 0} {}

// Only one chunk can be open at a time, so opening a second throws. The chunk header starts on a
// 4-byte boundary, and its offset is kept in chunkStart_. The length word is written as 0 here and
// filled in by EndChunk.
void Writer::BeginChunk(std::string_view id) {
  if (chunkStart_ >= 0) throw std::logic_error("BeginChunk: a chunk is already open");
  if (id.size() != 4) throw std::invalid_argument("chunk ids have four characters");
  Align(4);
  chunkStart_ = static_cast<int64_t>(bytes_.size());
  Raw(id.data(), 4);
  U32(0);
}

// The stored length leaves out the 8-byte header but counts the padding. Example: a chunk header
// at 8 with 5 data bytes ends at 21, is padded to 24, and gets length 24 - 8 - 8 = 8.
void Writer::EndChunk() {
  if (chunkStart_ < 0) throw std::logic_error("EndChunk without BeginChunk");
  size_t start = static_cast<size_t>(chunkStart_);
  // Chunks are padded to 4 bytes and the padding belongs to the chunk, so the next one is aligned.
  Align(4);
  PatchU32(start + 4, static_cast<uint32_t>(bytes_.size() - start - 8));
  chunkStart_ = -1;
}

void Writer::Chunk(std::string_view id, const Bytes& data, std::optional<uint32_t> declaredLength) {
  BeginChunk(id);
  Raw(data);
  // The start has to be read before EndChunk, because EndChunk resets chunkStart_ to -1.
  size_t start = static_cast<size_t>(chunkStart_);
  EndChunk();
  // An override replaces the length after padding, so the length word can disagree with the real
  // size. FindChunk and Dump step from chunk to chunk by this word.
  if (declaredLength) PatchU32(start + 4, *declaredLength);
}

void Writer::U8(uint8_t v) { bytes_.push_back(v); }
void Writer::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}
void Writer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}
void Writer::I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
void Writer::I64(int64_t v) {
  U32(static_cast<uint32_t>(static_cast<uint64_t>(v)));
  U32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}
void Writer::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}
void Writer::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  I64(static_cast<int64_t>(bits));
}
void Writer::Raw(const void* data, size_t size) {
  if (size == 0) return;  // an empty span may come with a null pointer
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
}
void Writer::Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
void Writer::Align(size_t alignment) {
  while (bytes_.size() % alignment) bytes_.push_back(0);
}

// A label's id is its index in labels_, and its slot holds -1 until Bind or BindAt sets an offset.
Label Writer::NewLabel() {
  labels_.push_back(-1);
  return Label{static_cast<int>(labels_.size() - 1)};
}

void Writer::Bind(Label label) { BindAt(label, bytes_.size()); }

// Binding again overwrites the earlier offset, and Finish uses whatever is bound last. Offsets
// count from the start of the file, because bytes_ begins with the container header.
void Writer::BindAt(Label label, size_t offset) {
  if (label.id < 0 || label.id >= static_cast<int>(labels_.size())) throw std::invalid_argument("unknown label");
  labels_[label.id] = static_cast<int64_t>(offset);
}

// The fixup records the placeholder's position before the four zero bytes are written, so Finish
// patches exactly those bytes.
void Writer::Ref(Label label) {
  if (label.id < 0 || label.id >= static_cast<int>(labels_.size())) throw std::invalid_argument("unknown label");
  fixups_.push_back({bytes_.size(), label.id});
  U32(0);
}

// Pooling is by exact text: each repeat of the same text reuses one label and one stored copy.
// strings_ keeps the texts in the order they were first asked for.
void Writer::StringRef(std::string_view text) {
  std::string key(text);
  auto it = stringLabels_.find(key);
  if (it == stringLabels_.end()) {
    Label l = NewLabel();
    it = stringLabels_.emplace(key, l.id).first;
    strings_.push_back(key);
  }
  Ref(Label{it->second});
}

// The returned labels are not yet bound. The caller must Bind each one before Finish, or Finish
// throws.
std::vector<Label> Writer::RefList(size_t count) {
  std::vector<Label> out;
  U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    out.push_back(NewLabel());
    Ref(out.back());
  }
  return out;
}

void Writer::PatchU32(size_t offset, uint32_t v) {
  if (offset + 4 > bytes_.size()) throw std::out_of_range("PatchU32 past the end");
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Finish closes a chunk left open. The strings are placed before any fixup is patched, so string
// labels are bound by the time they are resolved.
Bytes Writer::Finish(const FinishOptions& options) {
  if (finished_) throw std::logic_error("Finish called twice");
  if (chunkStart_ >= 0) EndChunk();
  finished_ = true;

  if (options.stringChunk && !strings_.empty()) {
    // The string table: count, offsets of the texts, then each text as u32 length, bytes and NUL.
    BeginChunk("STRG");
    U32(static_cast<uint32_t>(strings_.size()));
    // The references point at the text bytes, after each length word, so a reader can treat them
    // directly as NUL-terminated strings.
    for (const std::string& s : strings_) Ref(Label{stringLabels_[s]});
    for (const std::string& s : strings_) {
      // Each length word is aligned to 4, which pads between texts whose size plus NUL is not a
      // multiple of 4.
      Align(4);
      U32(static_cast<uint32_t>(s.size()));
      Bind(Label{stringLabels_[s]});
      Raw(s.data(), s.size());
      U8(0);
    }
    EndChunk();
  } else if (!strings_.empty()) {
    // Without a string chunk the texts still need a home: put them after the last chunk.
    for (const std::string& s : strings_) {
      // Here the texts are packed back to back with no length words, and only the end is aligned.
      Bind(Label{stringLabels_[s]});
      Raw(s.data(), s.size());
      U8(0);
    }
    Align(4);
  }

  // Labels may be bound before or after their references, because every reference is resolved only
  // here.
  for (const Fixup& f : fixups_) {
    int64_t target = labels_[f.label];
    if (target < 0) throw std::logic_error("a reference names a label that was never bound");
    PatchU32(f.at, static_cast<uint32_t>(target));
  }
  std::memcpy(bytes_.data(), options.magic, 4);
  // By default the container length is the file size minus the 8-byte FORM header.
  PatchU32(4, options.containerLength ? *options.containerLength : static_cast<uint32_t>(bytes_.size() - 8));
  return bytes_;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty vector may hold no storage at all: fwrite must not see its null pointer.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The fclose result is checked too, since data buffered by fwrite may only fail to reach the
  // file when it is flushed on close.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

uint32_t ReadU32(const Bytes& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) throw std::out_of_range("ReadU32 past the end");
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Reading stops at a NUL or at the end of the bytes, so a text with no terminator is read up to
// the end of the file.
std::string ReadCString(const Bytes& bytes, size_t offset) {
  std::string s;
  while (offset < bytes.size() && bytes[offset]) s.push_back(static_cast<char>(bytes[offset++]));
  return s;
}

// The walk starts after the container header and steps by each chunk's declared length plus 8. It
// returns the data offset of the first chunk with that id. 0 can never be a real data offset,
// since the first chunk's data starts at 16.
size_t FindChunk(const Bytes& bytes, const char* id) {
  for (size_t at = 8; at + 8 <= bytes.size(); at += static_cast<size_t>(ReadU32(bytes, at + 4)) + 8)
    if (std::memcmp(&bytes[at], id, 4) == 0) return at + 8;
  return 0;
}

}  // namespace datafile
