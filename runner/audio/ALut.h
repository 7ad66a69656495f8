// The helpers between the engine and the mixing layer: opening and closing the device and context
// for the whole run, and turning a RIFF/WAVE image held in memory into a mixer buffer.
#pragma once

#include <cstdint>

#include "audio/QZOpenAL.h"

// Opens the output device (falling back to the null device), creates a context on it and makes it
// current. False when already initialised, when exactly one argument is null, or on failure.
bool alutInit(int* argc, char** argv);
// Makes no context current, destroys the context and closes the device. False unless initialised.
bool alutExit();

// A new buffer playing the image's "data" chunk in place (mono or stereo, 8 or 16-bit linear PCM),
// or 0 when the image is not such a WAV or a mixer call failed. The image must outlive the buffer.
ALuint alutCreateBufferFromFileImage(const void* image, int64_t size);

// A forward-only reader over bytes in memory; every read or skip fails (false, nothing moved) when
// fewer bytes remain than it needs.
struct MemoryStream {
  const uint8_t* pointer;
  uint64_t remaining;
};
void MemoryStreamInit(MemoryStream* stream, const void* data, uint64_t size);
bool MemoryStreamAtEOF(const MemoryStream* stream);
bool MemoryStreamRead(MemoryStream* stream, void* out, uint64_t n);
bool MemoryStreamSkip(MemoryStream* stream, uint64_t n);
bool MemoryStreamReadU16(MemoryStream* stream, uint16_t* out);
bool MemoryStreamReadU32(MemoryStream* stream, uint32_t* out);
