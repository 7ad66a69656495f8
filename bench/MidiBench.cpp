// MIDI sound records: a ten-second General MIDI file (melody, bass, chords and drums) rendered to
// PCM by the runner (the check, the temporary file, FluidSynth with the sound font) beside
// FluidSynth's own fast rendering of the same file with the same font to a WAV file (its file
// renderer driven as its command line's -F does), in turn in every iteration. "ratio" is the
// runner's CPU time over FluidSynth's (lower is better); both load the sound font each time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/DynamicLibrary.h"
#include "core/MemoryManager.h"
#include "platform/MidiImage.h"
#include "platform/linux/FluidSynthApi.h"
#include "support/ThreadCpu.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutQuantity(Bytes* out, uint32_t v) {
  uint8_t groups[4];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n-- > 0) out->push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

// Twenty beats at 120 a minute, 480 ticks a beat: a note of the melody every half beat, a bass note
// and a three-note chord every beat, bass drum and hi-hat on the half beats.
Bytes TenSecondsOfMusic() {
  Bytes track;
  auto event = [&track](uint32_t delta, std::initializer_list<uint8_t> bytes) {
    PutQuantity(&track, delta);
    track.insert(track.end(), bytes);
  };
  event(0, {0xC0, 0});   // piano
  event(0, {0xC1, 33});  // fingered bass
  event(0, {0xC2, 48});  // strings
  const uint8_t scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int half = 0; half < 40; ++half) {
    const uint8_t melody = scale[half % 8], root = static_cast<uint8_t>(36 + (half / 2) % 5);
    event(0, {0x90, melody, 90});
    event(0, {0x99, static_cast<uint8_t>(half % 2 == 0 ? 36 : 42), 100});
    if (half % 2 == 0) {
      event(0, {0x91, root, 100});
      for (int k : {0, 4, 7}) event(0, {0x92, static_cast<uint8_t>(root + 24 + k), 70});
    }
    event(240, {0x80, melody, 0});
    if (half % 2 == 1) {
      event(0, {0x81, root, 0});
      for (int k : {0, 4, 7}) event(0, {0x82, static_cast<uint8_t>(root + 24 + k), 0});
    }
  }
  event(0, {0xFF, 0x2F, 0});
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(track.size());
  file.insert(file.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

#define QZ_FLUID_RENDER_ENTRIES(X)                                                                       \
  X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setstr) X(fluid_settings_setint)       \
  X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload) X(new_fluid_player) X(delete_fluid_player) \
  X(fluid_player_add) X(fluid_player_play) X(fluid_player_get_status) X(new_fluid_file_renderer)          \
  X(delete_fluid_file_renderer) X(fluid_file_renderer_process_block) X(fluid_set_log_function)

struct FluidFastRender {
  QZ_FLUID_RENDER_ENTRIES(QZ_DYNAMIC_LIBRARY_ENTRY)
};

// FluidSynth rendering the file to a WAV file as fast as it can, from a fresh synthesiser.
void PeerFastRender(const FluidFastRender& fs, const std::string& midi, const std::string& wav) {
  fluid_settings_t* settings = fs.new_fluid_settings();
  fs.fluid_settings_setstr(settings, "audio.file.name", wav.c_str());
  fs.fluid_settings_setstr(settings, "player.timing-source", "sample");
  fs.fluid_settings_setint(settings, "synth.lock-memory", 0);
  fluid_synth_t* synth = fs.new_fluid_synth(settings);
  if (fs.fluid_synth_sfload(synth, MidiSynth_SoundFont(), 1) < 0) throw std::runtime_error("no sound font");
  fluid_player_t* player = fs.new_fluid_player(synth);
  fs.fluid_player_add(player, midi.c_str());
  fs.fluid_player_play(player);
  fluid_file_renderer_t* renderer = fs.new_fluid_file_renderer(synth);
  while (fs.fluid_player_get_status(player) == kFluidPlayerPlaying)
    if (fs.fluid_file_renderer_process_block(renderer) != kFluidOk) break;
  fs.delete_fluid_file_renderer(renderer);
  fs.delete_fluid_player(player);
  fs.delete_fluid_synth(synth);
  fs.delete_fluid_settings(settings);
}

void BM_MidiRenderTenSecondsVersusFluidSynth(benchmark::State& state) {
  MemoryManager::Init();
  const FluidFastRender* fs = DynamicLibrary_Open<FluidFastRender>(
      kFluidSynthLibrary,
      [](DynamicLibrary& library, FluidFastRender& entries) { QZ_FLUID_RENDER_ENTRIES(QZ_DYNAMIC_LIBRARY_BIND) });
  if (fs == nullptr) {
    state.SkipWithError("FluidSynth cannot be opened");
    return;
  }
  for (int level = 0; level < kFluidLogLevels; ++level) fs->fluid_set_log_function(level, nullptr, nullptr);
  const Bytes music = TenSecondsOfMusic();
  char folder[] = "/tmp/qzbench-midi-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("no temporary folder");
  const std::string midi = std::string(folder) + "/music.mid", wav = std::string(folder) + "/music.wav";
  if (FILE* f = std::fopen(midi.c_str(), "wb")) {
    std::fwrite(music.data(), 1, music.size(), f);
    std::fclose(f);
  }
  double runnerNs = 0, peerNs = 0, seconds = 0;
  for (auto _ : state) {
    const double start = ThreadCpuNs();
    MidiPcm pcm;
    if (!MidiImage_Render(music.data(), static_cast<int64_t>(music.size()), kMidiImageMaxSeconds, &pcm))
      throw std::runtime_error("the runner rendered nothing");
    MemoryManager::Free(pcm.samples);
    const double middle = ThreadCpuNs();
    PeerFastRender(*fs, midi, wav);
    peerNs += ThreadCpuNs() - middle;
    runnerNs += middle - start;
    seconds = static_cast<double>(pcm.frames) / pcm.rate;
  }
  state.counters["rendered_s"] = seconds;
  state.counters["runner_ms"] = runnerNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["fluidsynth_ms"] = peerNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["ratio"] = runnerNs / peerNs;
  unlink(midi.c_str());
  unlink(wav.c_str());
  rmdir(folder);
}
BENCHMARK(BM_MidiRenderTenSecondsVersusFluidSynth)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
