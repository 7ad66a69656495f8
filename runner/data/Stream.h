// CStream: the runner's growable in-memory byte stream with one read/write position.
//
// Little-endian int32, int64, double, boolean (an int32 0/1) and length-prefixed strings; nested
// and zlib-compressed sub-streams; files; and the hexadecimal text form that every ds container's
// text is made of. Writes grow the buffer by doubling (new bytes zero), so after writing the data
// ends at the position and the size may be larger. Reads never go past the size: a read that finds
// fewer bytes than it needs takes the missing bytes as 0.
//
// A stream made by CopyFrom in wrap mode points into another stream's buffer and never frees it.
// All memory comes from the memory manager. A stream is used by one thread at a time.
#pragma once

#include <cstdint>

class CStream {
 public:
  explicit CStream(int n = 0);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // Frees the buffer (unless wrapping); the position is kept.
  void Clear();
  // Destroys the stream object itself.
  void Free();

  void* GetMemory() const { return m_pBuffer; }
  int GetSize() const { return static_cast<int>(m_Size); }
  int GetPosition() const { return static_cast<int>(m_Position); }
  void SetPosition(int p) { m_Position = p; }
  // origin 0: from the start, 1: from the position, 2: from the size; other origins leave the
  // position. No clamping. Returns the position.
  int Seek(int offset, short origin);

  // Writes n bytes at the position and advances; n, or 0 for a null source, n <= 0 or a failed
  // growth.
  int Write(const void* src, int n);
  int WriteBuffer(const void* src, int n) { return Write(src, n); }
  // Room for n bytes after the position without moving it; n, or 0 for n <= 0 or a failed growth.
  int _AllocExtraSpace(int n);
  // Copies min(size - position, n) bytes and advances; the count copied (0 for a null destination).
  int Read(void* dst, int n);
  int ReadBuffer(void* dst, int n) { return Read(dst, n); }

  void WriteInteger(int v);
  void WriteInteger64(long long v);
  void WriteReal(double v);
  void WriteBoolean(bool v);
  // int32 byte length (0 for null), then the bytes without terminator.
  void WriteString(const char* s);

  // 0 (false) when the position is at or past the size; the position is then unchanged.
  int ReadInteger();
  long long ReadInteger64();
  double ReadReal();
  bool ReadBoolean();
  // A new memory-manager text: null for a stored length of 0, an empty text at the end of the
  // stream. out must be null on entry.
  void ReadString(const char*& out);
  char* ReadString();

  int64_t CopyFrom(CStream* src, long long n) { return CopyFrom(src, n, false); }
  // Copies (or, with wrap, points at) n bytes of src from its position; n = 0 copies the whole of
  // src from its start. Returns the bytes copied.
  int64_t CopyFrom(CStream* src, long long n, bool wrap);
  // A nested stream (int32 length, bytes) as a new stream positioned at 0.
  CStream* ReadStream();

  // Takes p (memory-manager memory) as the buffer: size n, position 0.
  void LoadFromMemory(void* p, long long n);
  // The file's bytes after the first skip bytes, from the save area, else the bundle.
  void LoadFromFile(const char* name, int skip);
  // Writes the bytes before the position to path (used as given).
  void SaveToFile(const char* path);

  // Compresses the whole of src into this stream as an int32 length and zlib data.
  void WriteCompressedStream(CStream* src);
  // Inflates a compressed nested stream into a new stream positioned at 0; null on failure.
  CStream* ReadCompressedStream();
  // Skips a compressed nested stream; returns the new position.
  int SkipCompressedStream();

  // out = a new text of two upper-case hex digits per byte before the position (null when the
  // position is 0). The caller frees it.
  void ConvertToString(const char*& out);
  // Replaces the contents with the bytes of the text's leading run of hex digit pairs.
  void ConvertFromString(const char* text);

  bool m_bWraps = false;
  int64_t m_Size = 0;
  int64_t m_Position = 0;
  uint8_t* m_pBuffer = nullptr;

 private:
  // Makes room for n bytes at the position (growth rule); false when the allocation fails.
  bool Reserve(int64_t n);
  // Copies up to n bytes from the position into dst, zero-filling what is missing; advances by the
  // bytes present. False (nothing read) when the position is at or past the size.
  bool ReadRaw(void* dst, int n);
};

// Upper-case hex digit of n's low four bits; value of a hex digit character; hex digit test.
char IntToHex(int n);
int Hex2Int(char c);
bool isHexdigit(char c);

// zlib deflate / inflate between streams in 16384-byte steps.
int ZCompressStream(CStream* in, CStream* out, int level);
int ZDecompressStream(CStream* in, CStream* out);
