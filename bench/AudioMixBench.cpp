// Audio mixer: realtime factor of the block mixer (seconds of output mixed per second of wall time)
// for 1, 32 and 128 playing sources: looping mono 16-bit data at 44100 Hz, each at its own place
// round the listener, linearly resampled to 48 kHz stereo float output, in blocks of 1024 frames,
// mix and advance as the output device runs them. The peer figure is OpenAL Soft 1.19 on the same
// workload (mono 16-bit sources, 48 kHz stereo float output, linear resampling), measured on the
// reference machine: 13,718x with 1 source, 676x with 32 and 170x with 128. vs_openal_soft is the
// runner's factor over that figure (above 1: faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/ALContext.h"
#include "audio/ALDevice.h"
#include "audio/QZOpenAL.h"
#include "core/MemoryManager.h"

namespace {

constexpr int kBlock = 1024;
constexpr double kOutputRate = 48000.0;

double PeerFactor(int sources) {
  switch (sources) {
    case 1: return 13718.0;
    case 32: return 676.0;
    case 128: return 170.0;
    default: return 0.0;
  }
}

void BM_MixSources(benchmark::State& state) {
  MemoryManager::Init();
  const int count = static_cast<int>(state.range(0));
  auto device = std::make_unique<ALCdevice_struct>();
  device->format = AL_FORMAT_STEREO_FLOAT32;
  device->rate = 48000;
  device->initPanning();
  ALCcontext* context = alcCreateContext(device.get(), nullptr);
  alcMakeContextCurrent(context);

  // One second of noise per source.
  std::vector<std::vector<int16_t>> data(static_cast<size_t>(count));
  uint32_t seed = 12345;
  std::vector<ALuint> sources(static_cast<size_t>(count));
  alGenSources(count, sources.data());
  for (int i = 0; i < count; ++i) {
    std::vector<int16_t>& samples = data[static_cast<size_t>(i)];
    samples.resize(44100);
    for (int16_t& s : samples) {
      seed = seed * 1664525u + 1013904223u;
      s = static_cast<int16_t>(seed >> 16);
    }
    ALuint buffer;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), 44100);
    ALuint source = sources[static_cast<size_t>(i)];
    float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
    alSource3f(source, AL_POSITION, 4.0f * std::sin(angle), 0.0f, -4.0f * std::cos(angle));
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, 1);
    alSourcePlay(source);
  }

  std::vector<float> out(kBlock * 2);
  for (auto _ : state) {
    aluMixData(device.get(), out.data(), kBlock, true);
    aluAdvanceSource(device.get(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  double seconds = static_cast<double>(state.iterations()) * kBlock / kOutputRate;
  state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  state.counters["vs_openal_soft"] = benchmark::Counter(seconds / PeerFactor(count), benchmark::Counter::kIsRate);

  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
}

BENCHMARK(BM_MixSources)->Arg(1)->Arg(32)->Arg(128)->UseRealTime();

}  // namespace
