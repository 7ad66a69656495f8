// Reading a RIFF/WAVE image held in memory into a mixer buffer (ALut.h): the chunks are walked in
// order, "fmt " gives the layout, "data" is handed to the buffer in place. Every length is checked
// against the bytes that remain, so a truncated or lying image fails without reading past its end
// and without allocating anything.
#include <cstring>

#include "audio/ALut.h"

void MemoryStreamInit(MemoryStream* stream, const void* data, uint64_t size) {
  stream->pointer = static_cast<const uint8_t*>(data);
  stream->remaining = size;
}

bool MemoryStreamAtEOF(const MemoryStream* stream) { return stream->remaining == 0; }

bool MemoryStreamSkip(MemoryStream* stream, uint64_t n) {
  if (stream->remaining < n) return false;
  stream->pointer += n;
  stream->remaining -= n;
  return true;
}

bool MemoryStreamRead(MemoryStream* stream, void* out, uint64_t n) {
  if (stream->remaining < n) return false;
  std::memcpy(out, stream->pointer, n);
  return MemoryStreamSkip(stream, n);
}

bool MemoryStreamReadU16(MemoryStream* stream, uint16_t* out) {
  uint8_t b[2];
  if (!MemoryStreamRead(stream, b, 2)) return false;
  *out = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool MemoryStreamReadU32(MemoryStream* stream, uint32_t* out) {
  uint8_t b[4];
  if (!MemoryStreamRead(stream, b, 4)) return false;
  *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
  return true;
}

namespace {

struct WavFormat {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
};

bool ReadFormat(MemoryStream* chunk, uint32_t length, WavFormat* format) {
  uint16_t tag = 0;
  uint16_t blockAlign = 0;
  uint32_t byteRate = 0;
  if (length < 16) return false;
  MemoryStreamReadU16(chunk, &tag);
  MemoryStreamReadU16(chunk, &format->channels);
  MemoryStreamReadU32(chunk, &format->rate);
  MemoryStreamReadU32(chunk, &byteRate);
  MemoryStreamReadU16(chunk, &blockAlign);
  MemoryStreamReadU16(chunk, &format->bits);
  return tag == 1;
}

ALenum BufferFormat(const WavFormat& format) {
  if (format.channels == 1 && format.bits == 8) return AL_FORMAT_MONO8;
  if (format.channels == 1 && format.bits == 16) return AL_FORMAT_MONO16;
  if (format.channels == 2 && format.bits == 8) return AL_FORMAT_STEREO8;
  if (format.channels == 2 && format.bits == 16) return AL_FORMAT_STEREO16;
  return 0;
}

ALuint MakeBuffer(const WavFormat& format, const uint8_t* data, uint32_t length) {
  ALenum bufferFormat = BufferFormat(format);
  // A length beyond what a buffer size holds cannot be described to the mixer.
  if (bufferFormat == 0 || length > 0x7FFFFFFFu || format.rate > 0x7FFFFFFFu) return 0;
  ALuint id = 0;
  alGenBuffers(1, &id);
  if (alGetError() != AL_NO_ERROR) return 0;
  alBufferData(id, bufferFormat, data, static_cast<ALsizei>(length), static_cast<ALsizei>(format.rate));
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &id);
    return 0;
  }
  return id;
}

}  // namespace

ALuint alutCreateBufferFromFileImage(const void* image, int64_t size) {
  if (image == nullptr || size < 12) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(image);
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return 0;

  MemoryStream stream;
  MemoryStreamInit(&stream, bytes + 12, static_cast<uint64_t>(size - 12));
  WavFormat format;
  bool haveFormat = false;
  while (!MemoryStreamAtEOF(&stream)) {
    char id[4];
    uint32_t length = 0;
    if (!MemoryStreamRead(&stream, id, 4) || !MemoryStreamReadU32(&stream, &length)) return 0;
    if (stream.remaining < length) return 0;
    MemoryStream chunk;
    MemoryStreamInit(&chunk, stream.pointer, length);
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (!ReadFormat(&chunk, length, &format)) return 0;
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (!haveFormat) return 0;
      return MakeBuffer(format, stream.pointer, length);
    }
    MemoryStreamSkip(&stream, length);
    // Chunks start on even offsets; a missing pad byte at the very end is tolerated.
    if ((length & 1) != 0) MemoryStreamSkip(&stream, 1);
  }
  return 0;
}
