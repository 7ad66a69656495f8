// The older sound interface's music player: a minute of 44.1 kHz stereo MP3 decoded by the player
// and mixed by the runner's mixer (run block by block here, as the output device would, with the
// player's refills between blocks), beside libmpg123 decoding the same file alone in the same run.
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <mpg123.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/ALContext.h"
#include "audio/ALDevice.h"
#include "audio/QZOpenAL.h"
#include "core/MemoryManager.h"
#include "platform/MacSound.h"
#include "run/CommandLine.h"

namespace {

// Encodes one minute of synthetic stereo tones to MP3 in a fresh temporary folder, then times two
// ways of consuming it. The player benchmark plays the file and mixes it in 1024-frame blocks,
// refilling the player between blocks until it stops. The other decodes the same file with mpg123
// alone. MinuteOfMusic sets both globals, so it must run before either is read.
std::string g_folder, g_game;

// A minute of a two-tone chord, encoded once.
const std::string& MinuteOfMusic() {
  static std::string path;
  // The path is cached: later calls return the same file without encoding it again.
  if (!path.empty()) return path;
  char pattern[] = "/tmp/qzbench-music-XXXXXX";
  // If mkdtemp fails, the files go straight into /tmp.
  g_folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  g_game = g_folder + "/game.ios";
  path = g_folder + "/minute.mp3";
  lame_t lame = lame_init();
  lame_set_num_channels(lame, 2);
  lame_set_in_samplerate(lame, 44100);
  lame_set_brate(lame, 192);
  lame_init_params(lame);
  const int frames = 60 * 44100;
  std::vector<short> pcm(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    // At 44100 Hz, 0.0627 rad per sample is about 440 Hz on the left and 0.0941 is about 660 Hz on
    // the right, both at 8000 of a possible 32767.
    pcm[2 * i] = static_cast<short>(8000 * std::sin(i * 0.0627));
    pcm[2 * i + 1] = static_cast<short>(8000 * std::sin(i * 0.0941));
  }
  // A minute at 192 kbit/s is about 1.44 MB, well inside this 5.3 MB buffer.
  std::vector<unsigned char> out(static_cast<size_t>(frames) * 2);
  int n = lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), static_cast<int>(out.size()));
  // Flushing writes the encoder's remaining frames after the n bytes already encoded.
  n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
  lame_close(lame);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(out.data(), 1, static_cast<size_t>(n), f);
    std::fclose(f);
  }
  return path;
}

void BM_PlayerDecodeAndMixAMinute(benchmark::State& state) {
  MemoryManager::Init();
  MinuteOfMusic();
  // g_game is only set inside MinuteOfMusic, so it has to be called first.
  g_pGameName = const_cast<char*>(g_game.c_str());
  auto device = std::make_unique<ALCdevice_struct>();
  device->format = AL_FORMAT_STEREO_FLOAT32;
  device->rate = 44100;
  device->initPanning();
  ALCcontext* context = alcCreateContext(device.get(), nullptr);
  alcMakeContextCurrent(context);
  std::vector<float> out(1024 * 2);
  for (auto _ : state) {
    Mac_PlayMP3("minute.mp3", false);
    // Each block mixes 1024 frames, advances the sources by the same amount, then lets the player
    // refill.
    while (Mac_PlayingMP3()) {
      aluMixData(device.get(), out.data(), 1024, true);
      aluAdvanceSource(device.get(), 1024);
      Mac_PumpMP3();
    }
    benchmark::DoNotOptimize(out.data());
  }
  Mac_QuitAudio();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
}
BENCHMARK(BM_PlayerDecodeAndMixAMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mpg123DecodeAMinuteAlone(benchmark::State& state) {
  const std::string& path = MinuteOfMusic();
  std::vector<unsigned char> block(16384);
  for (auto _ : state) {
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_open(handle, path.c_str());
    size_t done = 0, total = 0;
    for (;;) {
      const int result = mpg123_read(handle, block.data(), block.size(), &done);
      total += done;
      // The loop keeps going on a format change and stops on end of stream or any error.
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_Mpg123DecodeAMinuteAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
