// Sequence playback: one step of 1,000 sequence elements, each playing a graphic track with a
// position and a rotation track (the heads move every step, so every track is evaluated).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/GarbageCollector.h"
#include "core/Timing.h"
#include "run/DataFile.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackKeys.h"

namespace {

std::vector<SequenceElementView> g_elements;
std::vector<int32_t> g_ids;

CSequenceParameterTrack* RealTrack(CSequenceBaseTrack* parent, int builtin, int channels) {
  auto* t = static_cast<CSequenceParameterTrack*>(CreateSequenceTrack(eSTT_Real));
  t->m_builtinName = builtin;
  t->m_interpolation = 1;
  for (float frame : {0.0f, 30.0f, 59.0f}) {
    KeyChannelMap* map = NewKeyChannelMap();
    for (int c = 0; c < channels; ++c) {
      auto* key = static_cast<CRealTrackKey*>(NewTrackKey(eTrackKey_Real));
      key->m_channel = c;
      key->m_value = frame * static_cast<float>(c + 1);
      map->Insert(c, key);
    }
    t->getKeyframeStore()->AddKeyframeCommon(frame, 1, false, false, map);
  }
  parent->AddTrack(t);
  return t;
}

void BM_UpdateThousandElements(benchmark::State& state) {
  LoadGameData(nullptr, 0);
  FINALIZE_Sequence_Main();
  g_GameTimer.SetFrameRate(60);
  g_elements.clear();
  g_ids.clear();
  for (int i = 0; i < 1000; ++i) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 60;
    s->m_playback = 1;
    CSequenceBaseTrack* graphic = CreateSequenceTrack(eSTT_Graphic);
    RealTrack(graphic, eBT_Position, 2);
    RealTrack(graphic, eBT_Rotation, 1);
    s->AddTrack(graphic);
    CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
    instance->m_sequenceIndex = s->m_id;
    g_elements.push_back(SequenceElementView{i, instance->m_id, 10, 10, 1, 1, 0, 0xFFFFFF, 1, 0, 0, 0, 0});
    g_ids.push_back(i);
  }
  const SequenceRoomHooks saved = g_SequenceRoomHooks;
  g_SequenceRoomHooks.elementIds = [](CRoom*, int* count) -> const int32_t* {
    *count = static_cast<int>(g_ids.size());
    return g_ids.data();
  };
  g_SequenceRoomHooks.element = [](CRoom*, int id, SequenceElementView* out) {
    *out = g_elements[static_cast<size_t>(id)];
    return true;
  };
  g_SequenceRoomHooks.clearChanged = [](CRoom*, int) {};
  CRoom* room = reinterpret_cast<CRoom*>(&g_elements);
  g_SequenceManager.UpdateInstancesForRoom(room);  // builds the nodes and caches
  for (auto _ : state) g_SequenceManager.UpdateInstancesForRoom(room);
  g_SequenceRoomHooks = saved;
  FINALIZE_Sequence_Main();
  state.counters["elements"] = 1000;
}
BENCHMARK(BM_UpdateThousandElements)->Unit(benchmark::kMicrosecond);

}  // namespace
