// Sequence assets: the keyframe store lookups on 1,000 keyframes, a curve channel's evaluation on
// a built cache, and reading a SEQN chunk of 1,000 sequences of 10 tracks of 10 keyframes each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "data/DataFileBase.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Sequences.h"
#include "run/DataFile.h"
#include "support/CurveChannel.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceLoad.h"
#include "sequence/SequenceManager.h"
#include "sequence/TrackKeys.h"

namespace {

CKeyFrameStore* ThousandKeys() {
  static CKeyFrameStore* store = nullptr;
  if (store != nullptr) return store;
  // The memory manager's pools, as the runner arms them at start-up (without them every small
  // block goes to the system allocator).
  MemoryManager::Init();
  LoadGameData(nullptr, 0);  // the global object and the collector's container
  store = new CKeyFrameStore(eTrackKey_Graphic);
  AddGlobalObject(store);
  for (int i = 0; i < 1000; ++i) store->AddKeyframeCommon(static_cast<float>(i * 2), 1.0f, false, false, NewKeyChannelMap());
  return store;
}

void BM_KeyframeAtFrame(benchmark::State& state) {
  CKeyFrameStore* store = ThousandKeys();
  float frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->GetKeyframeIndexAtFrame(frame, 2000.0f));
    frame += 7.3f;
    if (frame >= 2000.0f) frame -= 2000.0f;
  }
}
BENCHMARK(BM_KeyframeAtFrame);

void BM_KeyframeRanges(benchmark::State& state) {
  CKeyFrameStore* store = ThousandKeys();
  int firsts[2], lasts[2];
  float head = 0;
  for (auto _ : state) {
    const float next = head + 0.5f >= 2000.0f ? head + 0.5f - 2000.0f : head + 0.5f;
    benchmark::DoNotOptimize(store->GetKeyframeIndexRanges(1, 1, 2000.0f, head, next, 1, firsts, lasts, true, next < head));
    head = next;
  }
}
BENCHMARK(BM_KeyframeRanges);

void BM_ChannelEvaluate(benchmark::State& state) {
  ThousandKeys();
  CAnimCurveChannel* channel = BenchCurveChannel();
  float x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(channel->Evaluate(x));
    x += 0.0137f;
    if (x > 1.0f) x -= 1.0f;
  }
  RemoveGlobalObject(channel);
}
BENCHMARK(BM_ChannelEvaluate);

void BM_ReadThousandSequences(benchmark::State& state) {
  ThousandKeys();
  datafile::Sequence s;
  s.name = "seq";
  for (int t = 0; t < 10; ++t) {
    datafile::SeqTrack track;
    track.type = "GraphicTrack";
    track.name = "track";
    for (int k = 0; k < 10; ++k) {
      datafile::SeqKeyframe key;
      key.frame = static_cast<float>(k * 3);
      datafile::SeqChannel c;
      c.value = k;
      key.channels = {c};
      track.keyframes.push_back(key);
    }
    s.tracks.push_back(track);
  }
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  WriteSequences(w, std::vector<std::optional<datafile::Sequence>>(1000, s));
  std::vector<uint8_t> file = w.Finish();
  const size_t seqn = datafile::FindChunk(file, "SEQN");
  const uint32_t length = datafile::ReadU32(file, seqn - 4);
  g_pWADBaseAddress = file.data();
  g_pWADEndAddress = file.data() + file.size();
  for (auto _ : state) {
    Sequence_Load(file.data() + seqn, length, file.data());
    state.PauseTiming();
    // The last load's objects go before the next.
    Sequence_Init();
    DoGenerationalGC(4);
    state.ResumeTiming();
  }
  Sequence_Init();
  state.counters["sequences"] = 1000;
}
BENCHMARK(BM_ReadThousandSequences)->Unit(benchmark::kMillisecond);

}  // namespace
