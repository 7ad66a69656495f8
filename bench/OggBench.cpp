// Ogg Vorbis decoding: the runner's decoder (libvorbisfile behind the stream channel, read 16 KB at
// a time through the channel the workers use) side by side with a separate copy of libvorbis
// 1.3.7's vorbisfile reading the same file straight from memory, and the cost of streaming the
// game's eleven music tracks one after the other. Figures are audio seconds decoded per processor
// second ("realtime": 700 means 700x faster than playback) and, for the tracks, the share of one
// core that streaming them in real time takes ("core_percent"). OggDecode/VersusLibvorbis decodes
// the track with each in turn, every iteration, and gives "speed_ratio", the runner's speed over
// the peer's in thread CPU time (at least 1 is level or ahead).
// The peer is loaded into a link namespace of its own (dlmopen) and called through pointers, so it
// shares no code or state with the runner's copy.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/AudioSound.h"
#include "audio/OggChannel.h"
#include "core/MemoryManager.h"
#include "datafile/DataFileWriter.h"
#include "support/ThreadCpu.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The Ogg blobs of the game's music group, as the build wrote them beside the benchmark runner.
const std::vector<Bytes>& Tracks() {
  static std::vector<Bytes> tracks = [] {
    std::string bin = QZ_BENCH_RUNNER_PATH;
    bin = bin.substr(0, bin.rfind('/') + 1);
    std::ifstream in(bin + "audiogroup1.dat", std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = datafile::FindChunk(file, "AUDO");
    if (at == 0) throw std::runtime_error("audiogroup1.dat is missing: build the game's data file first");
    std::vector<Bytes> blobs;
    for (uint32_t i = 0, n = U32(&file[at]); i < n; ++i) {
      uint32_t offset = U32(&file[at + 4 + 4 * i]);
      blobs.emplace_back(&file[offset + 4], &file[offset + 4] + U32(&file[offset]));
    }
    return blobs;
  }();
  return tracks;
}

// Decodes the whole blob with the runner's decoder; the audio seconds it holds.
double DecodeRunner(const Bytes& ogg, char* scratch) {
  cAudio_Sound sound;
  sound.m_bCompressed = true;
  sound.m_pOggData = ogg.data();
  sound.m_oggDataLength = static_cast<int32_t>(ogg.size());
  SOggChannel channel;
  channel.activeSound = &sound;
  char why[300];
  if (!channel.Open(why, sizeof why)) throw std::runtime_error(why);
  int64_t bytes = 0;
  int rewind = 0;
  for (int n; (n = channel.Read(scratch, kOggHalf, false, &rewind)) > 0;) bytes += n;
  double seconds = static_cast<double>(bytes) / (2.0 * channel.channels * channel.rate);
  channel.Clear();
  sound.m_pOggData = nullptr;
  return seconds;
}

// libvorbisfile through pointers; the decoder state is opaque storage (larger than its struct).
struct Vorbisfile {
  struct Callbacks {
    size_t (*read)(void*, size_t, size_t, void*);
    int (*seek)(void*, int64_t, int);
    int (*close)(void*);
    long (*tell)(void*);
  };
  struct Info {
    int version, channels;
    long rate;
  };
  int (*open)(void*, void*, const char*, long, Callbacks);
  long (*read)(void*, char*, int, int, int, int, int*);
  Info* (*info)(void*, int);
  int (*clear)(void*);

  Vorbisfile() {
    void* lib = dlmopen(LM_ID_NEWLM, "libvorbisfile.so.3", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) throw std::runtime_error(dlerror());
    open = reinterpret_cast<decltype(open)>(dlsym(lib, "ov_open_callbacks"));
    read = reinterpret_cast<decltype(read)>(dlsym(lib, "ov_read"));
    info = reinterpret_cast<decltype(info)>(dlsym(lib, "ov_info"));
    clear = reinterpret_cast<decltype(clear)>(dlsym(lib, "ov_clear"));
  }
};

struct Memory {
  const Bytes* bytes;
  size_t at;
};

double DecodeLibvorbis(const Bytes& ogg, char* scratch) {
  static Vorbisfile vf;
  alignas(64) static unsigned char file[8192];
  Memory memory{&ogg, 0};
  Vorbisfile::Callbacks callbacks = {
      [](void* out, size_t size, size_t count, void* m) -> size_t {
        Memory* mem = static_cast<Memory*>(m);
        size_t n = std::min(size * count, mem->bytes->size() - mem->at);
        std::memcpy(out, mem->bytes->data() + mem->at, n);
        mem->at += n;
        return n / size;
      },
      nullptr, nullptr, nullptr};
  if (vf.open(&memory, file, nullptr, 0, callbacks) < 0) throw std::runtime_error("libvorbisfile cannot open");
  Vorbisfile::Info* info = vf.info(file, -1);
  int64_t bytes = 0;
  int section = 0;
  for (long n; (n = vf.read(file, scratch, kOggHalf, 0, 2, 1, &section)) > 0;) bytes += n;
  double seconds = static_cast<double>(bytes) / (2.0 * info->channels * static_cast<double>(info->rate));
  vf.clear(file);
  return seconds;
}

template <double (*Decode)(const Bytes&, char*)>
void BM_DecodeTrack(benchmark::State& state) {
  MemoryManager::Init();
  std::vector<char> scratch(kOggHalf);
  const Bytes& track = Tracks()[0];
  double seconds = 0;
  for (auto _ : state) seconds += Decode(track, scratch.data());
  state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_DecodeTrack, DecodeRunner)->Name("OggDecode/Runner")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodeTrack, DecodeLibvorbis)->Name("OggDecode/libvorbis-1.3.7")->Unit(benchmark::kMillisecond);

// The runner and the peer decode the same track in turn every iteration, so both see the same
// machine load; the ratio is the peer's CPU time over the runner's (the runner's relative speed).
void BM_DecodeVersusLibvorbis(benchmark::State& state) {
  MemoryManager::Init();
  std::vector<char> scratch(kOggHalf);
  const Bytes& track = Tracks()[0];
  double runnerNs = 0, peerNs = 0;
  for (auto _ : state) {
    double start = ThreadCpuNs();
    DecodeRunner(track, scratch.data());
    double middle = ThreadCpuNs();
    DecodeLibvorbis(track, scratch.data());
    peerNs += ThreadCpuNs() - middle;
    runnerNs += middle - start;
  }
  state.counters["speed_ratio"] = peerNs / runnerNs;
}
BENCHMARK(BM_DecodeVersusLibvorbis)->Name("OggDecode/VersusLibvorbis")->Unit(benchmark::kMillisecond);

// Every music track streamed whole, one after another, in the workers' 16 KB steps.
void BM_StreamGameTracks(benchmark::State& state) {
  MemoryManager::Init();
  std::vector<char> scratch(kOggHalf);
  double seconds = 0;
  for (auto _ : state) {
    for (const Bytes& track : Tracks()) seconds += DecodeRunner(track, scratch.data());
  }
  state.counters["tracks"] = static_cast<double>(Tracks().size());
  state.counters["core_percent"] = benchmark::Counter(seconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamGameTracks)->Unit(benchmark::kMillisecond);

}  // namespace
