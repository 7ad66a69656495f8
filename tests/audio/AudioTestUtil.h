// Helpers of the audio tests: a context on a device without a thread, on which a test mixes blocks
// itself; WAV images built in memory; sample data.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/ALContext.h"
#include "audio/ALDevice.h"
#include "audio/QZOpenAL.h"

// A current context over a bare device (no output, no thread) of the given format and rate.
// The test drives the mixer with Mix(); the last block stays in `out`.
class MixerContext {
 public:
  explicit MixerContext(ALenum format = AL_FORMAT_STEREO_FLOAT32, uint32_t rate = 48000) {
    device.format = format;
    device.rate = rate;
    device.initPanning();
    context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    g_mixerTimestamp = 0;
    g_audioTimestamp = 0;
    alGetError();
  }
  ~MixerContext() {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alGetError();
  }
  MixerContext(const MixerContext&) = delete;
  MixerContext& operator=(const MixerContext&) = delete;

  // Mixes and advances one block of float output; frames x channels values land in out.
  void Mix(int frames) {
    out.assign(static_cast<size_t>(frames) * channelsFromFormat(device.format), 0.0f);
    aluMixData(&device, out.data(), frames, true);
    aluAdvanceSource(&device, frames);
  }
  ALsource* Source(ALuint id) { return context->FindSource(id); }

  ALCdevice_struct device;
  ALCcontext* context = nullptr;
  std::vector<float> out;
};

// 16-bit mono samples of a sine at full scale (32767).
inline std::vector<int16_t> Sine16(double hz, int rate, int frames, double amplitude = 32767.0) {
  std::vector<int16_t> samples(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
  }
  return samples;
}

// Builds a RIFF/WAVE image chunk by chunk.
class WavImage {
 public:
  WavImage() { bytes_ = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}; }
  WavImage& Chunk(const char* id, const std::vector<uint8_t>& data, bool pad = true) {
    bytes_.insert(bytes_.end(), id, id + 4);
    U32(static_cast<uint32_t>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    if (pad && (data.size() & 1) != 0) bytes_.push_back(0);
    return *this;
  }
  // A chunk header claiming `length` bytes, followed by nothing.
  WavImage& ChunkHeader(const char* id, uint32_t length) {
    bytes_.insert(bytes_.end(), id, id + 4);
    U32(length);
    return *this;
  }
  WavImage& Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
    std::vector<uint8_t> f;
    auto u16 = [&f](uint16_t v) { f.push_back(static_cast<uint8_t>(v)); f.push_back(static_cast<uint8_t>(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(static_cast<uint16_t>(v)); u16(static_cast<uint16_t>(v >> 16)); };
    u16(tag);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(static_cast<uint16_t>(channels * bits / 8));
    u16(bits);
    f.resize(f.size() + extra, 0);
    return Chunk("fmt ", f);
  }
  template <typename T>
  WavImage& Data(const std::vector<T>& samples) {
    std::vector<uint8_t> d(samples.size() * sizeof(T));
    if (!d.empty()) std::memcpy(d.data(), samples.data(), d.size());
    return Chunk("data", d);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

// Generates one buffer holding `data` in place.
template <typename T>
ALuint BufferOf(const std::vector<T>& data, ALenum format, int rate) {
  ALuint id = 0;
  alGenBuffers(1, &id);
  alBufferData(id, format, data.data(), static_cast<ALsizei>(data.size() * sizeof(T)), rate);
  return id;
}

inline ALint SourceInt(ALuint source, ALenum param) {
  ALint value = -1;
  alGetSourcei(source, param, &value);
  return value;
}
