// Sound engine: the main thread's cost of Audio_Tick with 128 playing voices (fades, gains and the
// listener pass, every voice through the mixer's lock), and the latency from audio_play_sound to the
// first mixed frame through SDL's dummy driver (1024-frame blocks at 48 kHz, mixed by SDL's thread on
// its own schedule). The latency (mean, and the worst in blocks) is the time from the play to the
// end of the mix that held the sound's first frame: under one block means the very next mix has it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "audio/ALut.h"
#include "audio/Audio.h"
#include "audio/AudioGain.h"
#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "audio/AudioTick.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "platform/AudioPlatform.h"

namespace {

std::vector<int16_t> g_samples(480000, 1000);  // ten seconds at 48 kHz

// The engine started on SDL's dummy driver with one long sound asset.
void StartEngine() {
  static bool started = false;
  if (started) return;
  started = true;
  MemoryManager::Init();
  Timing_Init();
  static DummyConsole quiet;
  dbg_csol = &quiet;
  rel_csol = &quiet;
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  Platform_InstallAudioDevice();
  g_UseNewAudio = true;
  Audio_Init();
  cAudio_Sound* sound = new cAudio_Sound();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, g_samples.data(), static_cast<ALsizei>(g_samples.size() * 2), 48000);
  sound->m_alBuffer = static_cast<int32_t>(buffer);
  g_Sounds.push_back(sound);
  g_SoundNames.push_back(nullptr);
}

void BM_AudioTick128Voices(benchmark::State& state) {
  StartEngine();
  Audio_StopAll(true);
  for (int i = 0; i < 128; ++i) Audio_PlaySound(0, 1.0, 1);
  Audio_SoundGain(0, 0.5f, 100000);  // a running fade: every tick moves it
  for (auto _ : state) Audio_TickAt(Timing_Time());
  state.counters["voices"] = static_cast<double>(playingsounds.size());
  Audio_StopAll(true);
}
BENCHMARK(BM_AudioTick128Voices)->Unit(benchmark::kMicrosecond);

void BM_PlayToFirstMixedFrame(benchmark::State& state) {
  StartEngine();
  const double blockMs = 1024.0 * 1000.0 / 48000.0;
  double total = 0;
  double worst = 0;
  int64_t plays = 0;
  for (auto _ : state) {
    Audio_StopAll(true);
    CThread::Sleep(static_cast<int>(plays * 3 % 22));  // start at different points of a block
    Audio_TickAt(Timing_Time());
    int64_t start = Timing_Time();
    int id = Audio_PlaySound(0, 1.0, 0);
    CNoise* voice = Audio_GetNoiseFromID(id);
    ALint offset = 0;
    while (offset == 0) {
      alGetSourcei(voice->Source(), AL_SAMPLE_OFFSET, &offset);
    }
    // The mix that placed the sound ended at the mixer timestamp; it held the first frame.
    int64_t mixed = g_mixerTimestamp.load();
    double latency = static_cast<double>(mixed - start) / 1000.0;
    total += latency;
    worst = latency > worst ? latency : worst;
    ++plays;
  }
  state.counters["latency_ms"] = total / static_cast<double>(plays);
  state.counters["latency_blocks"] = total / static_cast<double>(plays) / blockMs;
  state.counters["worst_blocks"] = worst / blockMs;
}
BENCHMARK(BM_PlayToFirstMixedFrame)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
