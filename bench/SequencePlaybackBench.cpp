// Sequence playback: one step of 1,000 sequence elements, each playing a graphic track with a
// position and a rotation track (the heads move every step, so every track is evaluated); and the
// drawing of 1,000 such elements of a room layer on the CPU alone (the batch's submissions skip
// the GL draw call; draw_calls counts the submissions).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/GarbageCollector.h"
#include "draw/TextureTable.h"
#include "core/Timing.h"
#include "render/VertexBatch.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomDrawLayers.h"
#include "run/DataFile.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackKeys.h"
#include "sprite/Sprite.h"
#include "support/BenchDevice.h"

namespace {

// Builds a real-valued parameter track with keyframes at frames 0, 30 and 59. Each keyframe has
// one key per channel, valued at the frame times the channel number plus one, so at frame 30 a
// two-channel position track holds 30 and 60. The track is added to parent and also returned.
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

void LoadOnce() {
  static bool loaded = false;
  // Game data is loaded only on the first call, so both benchmarks share one global object and
  // collector container.
  if (!loaded) LoadGameData(nullptr, 0);  // the global object and the collector's container
  loaded = true;
}

void BM_UpdateThousandElements(benchmark::State& state) {
  LoadOnce();
  FINALIZE_Sequence_Main();
  g_GameTimer.SetFrameRate(60);
  CLayerManager::Init();
  // Run_Room is global. The room in place before the run is kept here and restored at the end,
  // after the benchmark's own room is deleted.
  CRoom* const saved = Run_Room;
  Run_Room = new CRoom();
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "seq");
  for (int i = 0; i < 1000; ++i) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    // A 60-frame sequence spans RealTrack's keys at 0, 30 and 59.
    s->m_length = 60;
    s->m_playback = 1;
    CSequenceBaseTrack* graphic = CreateSequenceTrack(eSTT_Graphic);
    RealTrack(graphic, eBT_Position, 2);
    RealTrack(graphic, eBT_Rotation, 1);
    s->AddTrack(graphic);
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_sequenceIndex = s->m_id;
    e->m_x = e->m_y = 10;
    CLayerManager::AddNewElement(Run_Room, layer, e, true);
  }
  // Because this first update runs before the timed loop, the loop measures only the later
  // updates.
  g_SequenceManager.UpdateInstancesForRoom(Run_Room);  // builds the nodes and caches
  for (auto _ : state) g_SequenceManager.UpdateInstancesForRoom(Run_Room);
  // The layers' runtime data is cleaned while the room still exists, before the delete.
  CLayerManager::CleanRoomLayerRuntimeData(Run_Room);
  delete Run_Room;
  Run_Room = saved;
  FINALIZE_Sequence_Main();
  state.counters["elements"] = 1000;
}
BENCHMARK(BM_UpdateThousandElements)->Unit(benchmark::kMicrosecond);

// 1,000 elements of one room layer, each a 16 x 16 sprite on a graphic track with position and
// rotation tracks, posed by one update and then drawn.
void BM_DrawThousandElements(benchmark::State& state) {
  if (!Bench_OpenDrawDevice()) {
    state.SkipWithError("no GL context");
    return;
  }
  LoadOnce();
  FINALIZE_Sequence_Main();
  g_GameTimer.SetFrameRate(60);
  Sprite_Init();
  CLayerManager::Init();
  const int sprite = Sprite_AddEmpty();
  CSprite* image = Sprite_Data(sprite);
  image->m_numb = 1;
  image->m_width = image->m_height = 16;
  image->m_maxRadius = 23;
  std::vector<uint32_t> pixels(16 * 16, 0xFF40C0FFu);
  image->m_numTextures = 1;
  image->m_pTextures = new int32_t[1]{GR_Texture_Create_And_Fill(
      16, 16, reinterpret_cast<const uint8_t*>(pixels.data()), static_cast<uint32_t>(pixels.size() * 4))};
  // The flag is static and is cleared again at the end, so later benchmarks cull as usual.
  CSprite::ms_ignoreCull = true;
  CRoom* const saved = Run_Room;
  Run_Room = new CRoom();
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "seq");
  std::vector<CLayerSequenceElement*> elements;
  for (int i = 0; i < 1000; ++i) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 60;
    s->m_playback = 1;
    CSequenceBaseTrack* graphic = CreateSequenceTrack(eSTT_Graphic);
    auto* key = static_cast<CGraphicTrackKey*>(NewTrackKey(eTrackKey_Graphic));
    key->m_channel = 0;
    key->m_spriteIndex = sprite;
    KeyChannelMap* map = NewKeyChannelMap();
    map->Insert(0, key);
    // One graphic keyframe at frame 0 with length 60 covers the whole sequence, so every element
    // shows the sprite on each frame.
    graphic->getKeyframeStore()->AddKeyframeCommon(0, 60, false, false, map);
    RealTrack(graphic, eBT_Position, 2);
    RealTrack(graphic, eBT_Rotation, 1);
    s->AddTrack(graphic);
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_sequenceIndex = s->m_id;
    // Elements are laid out 40 to a row on a 16-pixel grid: element 45 sits at (80, 16). The 1,000
    // elements fill 25 rows, 640 x 400, inside the screen rectangle below.
    e->m_x = static_cast<float>(i % 40) * 16;
    e->m_y = static_cast<float>(i / 40) * 16;
    CLayerManager::AddNewElement(Run_Room, layer, e, true);
    elements.push_back(e);
  }
  // A single update poses the elements, and every timed iteration then draws that same pose.
  g_SequenceManager.UpdateInstancesForRoom(Run_Room);
  const bool gl = Bench_BeginCPUDraws();
  tagQZRECT screen{0, 0, 640, 480};
  int draws = 0;
  for (auto _ : state) {
    // Submissions are counted as the batch counter's growth within one iteration; only the last
    // iteration's count reaches the counter.
    const int first = g_numVertexBatches;
    for (CLayerSequenceElement* e : elements) DrawLayerSequenceElement(&screen, layer, e);
    // The flush submits the partly filled batch, so that submission is counted in this iteration.
    Graphics::Flush();
    draws = g_numVertexBatches - first;
  }
  Bench_EndCPUDraws(gl);
  state.counters["elements"] = 1000;
  state.counters["draw_calls"] = draws;
  CLayerManager::CleanRoomLayerRuntimeData(Run_Room);
  delete Run_Room;
  Run_Room = saved;
  FINALIZE_Sequence_Main();
  CSprite::ms_ignoreCull = false;
}
BENCHMARK(BM_DrawThousandElements)->Unit(benchmark::kMicrosecond);

}  // namespace
