// Sequence playback over a stand-in room: the play modes, parameter evaluation into the nodes, the
// per-step head, the message and moment events, and the object instances of instance tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "audio/AudioEmitter.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "data/EventDataMap.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequencePlayback.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackKeys.h"

namespace {

// One element on a stand-in room; the hooks below read it.
SequenceElementView g_element;
CRoom* const kRoom = reinterpret_cast<CRoom*>(&g_element);
std::vector<std::string> g_broadcasts;  // the bytes of the event data map of each broadcast
struct Placed {
  SeqInstancePlacement placement;
  bool visible;
  bool inSequence;
};
std::map<int, int> g_objects;  // spawned id -> object
std::map<int, Placed> g_placed;
std::vector<int> g_destroyed;

void InstallFakes() {
  g_broadcasts.clear();
  g_objects.clear();
  g_placed.clear();
  g_destroyed.clear();
  g_SequenceRoomHooks.elementIds = [](CRoom*, int* count) -> const int32_t* {
    *count = 1;
    return &g_element.id;
  };
  g_SequenceRoomHooks.element = [](CRoom*, int id, SequenceElementView* out) {
    if (id != g_element.id) return false;
    *out = g_element;
    return true;
  };
  g_SequenceRoomHooks.clearChanged = [](CRoom*, int) { g_element.changed = 0; };
  g_SequenceRoomHooks.currentRoom = []() { return kRoom; };
  g_SequenceEventHooks.broadcast = []() {
    const char* text = nullptr;
    GetDsMap(g_Generic_EventData)->WriteToString(text);
    std::string bytes;  // the map's text is hexadecimal
    for (size_t i = 0; text[i] != 0 && text[i + 1] != 0; i += 2)
      bytes.push_back(static_cast<char>(std::stoi(std::string(text + i, 2), nullptr, 16)));
    g_broadcasts.push_back(bytes);
    MemoryManager::Free(const_cast<char*>(text));
  };
  g_SequenceInstanceHooks.create = [](int object, int, QZObjectBase*) {
    const int id = 100000 + static_cast<int>(g_objects.size());
    g_objects[id] = object;
    g_placed[id] = Placed{};
    return id;
  };
  g_SequenceInstanceHooks.find = [](int id) -> QZObjectBase* {
    return g_objects.count(id) != 0 ? reinterpret_cast<QZObjectBase*>(&g_objects) : nullptr;
  };
  g_SequenceInstanceHooks.destroy = [](int id) {
    g_destroyed.push_back(id);
    g_objects.erase(id);
  };
  g_SequenceInstanceHooks.setInSequence = [](int id, QZObjectBase* owner) { g_placed[id].inSequence = owner != nullptr; };
  g_SequenceInstanceHooks.setVisible = [](int id, bool visible) { g_placed[id].visible = visible; };
  g_SequenceInstanceHooks.place = [](int id, const SeqInstancePlacement* p) { g_placed[id].placement = *p; };
  g_SequenceInstanceHooks.sprite = [](int) { return -1; };
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    FINALIZE_Sequence_Main();
    InstallFakes();
    g_element = SequenceElementView{7, -1, 0, 0, 1, 1, 0, 0xFFFFFF, 1, 0, 0, 0, 0};
    g_GameTimer.SetFrameRate(60);
  }
  void TearDown() override {
    g_SequenceRoomHooks = m_room;
    g_SequenceInstanceHooks = m_instances;
    g_SequenceEventHooks = m_events;
    g_GameTimer.SetFrameRate(0);
    FINALIZE_Sequence_Main();
  }
  // A sequence of the length and mode played by the stand-in element.
  CSequence* Play(float length, int mode) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = length;
    s->m_playback = mode;
    CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
    instance->m_sequenceIndex = s->m_id;
    g_element.instanceIndex = instance->m_id;
    return s;
  }
  CSequenceInstance* Instance() { return g_SequenceManager.GetInstanceFromID(g_element.instanceIndex); }

  SequenceRoomHooks m_room = g_SequenceRoomHooks;
  SequenceInstanceHooks m_instances = g_SequenceInstanceHooks;
  SequenceEventHooks m_events = g_SequenceEventHooks;
};

// Adds a keyframe (or a channel to the keyframe at that frame) and returns its payload.
template <typename Key>
Key* AddKey(CKeyFrameStore* store, int keyKind, float frame, float length, int channel = 0) {
  auto* payload = static_cast<Key*>(NewTrackKey(keyKind));
  payload->m_channel = channel;
  for (int i = 0; i < store->getKeyframeCount(); ++i) {
    if (store->GetKeyframe(i)->m_key != frame) continue;
    store->GetKeyframe(i)->m_pChannels->Insert(channel, payload);
    return payload;
  }
  KeyChannelMap* map = NewKeyChannelMap();
  map->Insert(channel, payload);
  EXPECT_TRUE(store->AddKeyframeCommon(frame, length, false, false, map));
  return payload;
}

CSequenceParameterTrack* ParamTrack(CSequenceBaseTrack* parent, int32_t type, int builtin) {
  auto* t = static_cast<CSequenceParameterTrack*>(CreateSequenceTrack(type));
  t->m_builtinName = builtin;
  parent->AddTrack(t);
  return t;
}

void AddPosition(CSequenceParameterTrack* t, float frame, float x, float y) {
  AddKey<CRealTrackKey>(t->getKeyframeStore(), eTrackKey_Real, frame, 1, 0)->m_value = x;
  AddKey<CRealTrackKey>(t->getKeyframeStore(), eTrackKey_Real, frame, 1, 1)->m_value = y;
}

TEST(SequenceWrapping, PlayModesBringTheHeadBackIntoRange) {
  FINALIZE_Sequence_Main();
  CSequence* s = g_SequenceManager.GetNewSequence();
  s->m_length = 60;
  struct Case {
    int mode;
    float head, direction;
    float wantHead, wantDirection;
    bool finished, wrapped;
  };
  const Case cases[] = {
      {1, 61.5f, 1, 1.5f, 1, false, true},  {1, 30, 1, 30, 1, false, false}, {2, 61, 1, 59, -1, false, true},
      {2, -1, -1, 1, 1, false, true},       {2, 121, 1, 1, 1, false, true},  {0, 60.4f, 1, 60, 1, true, true},
      {0, 0, -1, 0, -1, true, true},        {0, 60.4f, -1, 60, -1, false, false},
  };
  for (const Case& c : cases) {
    s->m_playback = c.mode;
    float head = c.head, direction = c.direction;
    bool finished = true, wrapped = false;
    HandleSequenceWrapping(s, head, direction, finished, wrapped);
    EXPECT_FLOAT_EQ(head, c.wantHead) << c.mode << " " << c.head;
    EXPECT_EQ(direction, c.wantDirection) << c.mode << " " << c.head;
    EXPECT_EQ(finished, c.finished) << c.mode << " " << c.head;
    EXPECT_EQ(wrapped, c.wrapped) << c.mode << " " << c.head;
  }
  FINALIZE_Sequence_Main();
}

TEST_F(Playback, PositionTrackInterpolatesOrHoldsBetweenKeys) {
  CSequenceBaseTrack* graphic = CreateSequenceTrack(eSTT_Graphic);
  CSequenceParameterTrack* position = ParamTrack(graphic, eSTT_Real, eBT_Position);
  AddPosition(position, 0, 0, 10);
  AddPosition(position, 10, 100, 50);
  TrackEval e;
  position->m_interpolation = 1;
  graphic->EvaluateTrack(5, 60, e, ~0u);
  EXPECT_FLOAT_EQ(e.x, 50);
  EXPECT_FLOAT_EQ(e.y, 30);
  EXPECT_NE(e.setMask & ParamBit(eBT_Position), 0u);

  position->m_interpolation = 0;
  graphic->EvaluateTrack(5, 60, e, ~0u);
  EXPECT_FLOAT_EQ(e.x, 0);
  EXPECT_FLOAT_EQ(e.y, 10);
  graphic->EvaluateTrack(10, 60, e, ~0u);
  EXPECT_FLOAT_EQ(e.x, 100);

  // A changed keyframe rebuilds the cache.
  position->getKeyframeStore()->GetKeyframe(1)->SignalChange();
  static_cast<CRealTrackKey*>(position->getKeyframeStore()->GetKeyframe(1)->GetChannel(0))->m_value = 200;
  graphic->EvaluateTrack(10, 60, e, ~0u);
  EXPECT_FLOAT_EQ(e.x, 200);
}

TEST_F(Playback, ColourImageSpeedAndSpriteFrames) {
  CSequenceBaseTrack* graphic = CreateSequenceTrack(eSTT_Graphic);
  CSequenceParameterTrack* blend = ParamTrack(graphic, eSTT_Color, eBT_BlendMultiply);
  AddKey<CColorTrackKey>(blend->getKeyframeStore(), eTrackKey_Colour, 0, 1)->m_colour = 0xFFFF0000u;
  AddKey<CGraphicTrackKey>(graphic->getKeyframeStore(), eTrackKey_Graphic, 10, 20);
  CSequenceParameterTrack* speed = ParamTrack(graphic, eSTT_Real, eBT_ImageSpeed);
  AddKey<CRealTrackKey>(speed->getKeyframeStore(), eTrackKey_Real, 0, 1)->m_value = 0.5f;
  AddKey<CRealTrackKey>(speed->getKeyframeStore(), eTrackKey_Real, 5, 1)->m_value = 0.5f;

  TrackEval e;
  graphic->EvaluateTrack(14, 60, e, ~0u);
  EXPECT_FLOAT_EQ(e.colourMultiply[0], 0);
  EXPECT_FLOAT_EQ(e.colourMultiply[1], 0);
  EXPECT_FLOAT_EQ(e.colourMultiply[2], 1);
  EXPECT_FLOAT_EQ(e.colourMultiply[3], 1);
  EXPECT_FLOAT_EQ(e.animDistance, 2);
  EXPECT_EQ(e.presence & kEvalHasImageSpeed, kEvalHasImageSpeed);
  graphic->EvaluateTrack(40, 60, e, ~0u);  // no graphic keyframe there
  EXPECT_FLOAT_EQ(e.animDistance, -1);

  CSequenceBaseTrack* frames = CreateSequenceTrack(eSTT_SpriteFrames);
  AddKey<CSpriteFramesTrackKey>(frames->getKeyframeStore(), eTrackKey_SpriteFrames, 0, 4)->m_imageIndex = 2;
  EXPECT_FLOAT_EQ(SpriteFramesTrack_GetValue(frames, 2), 2.5f);
  EXPECT_FLOAT_EQ(SpriteFramesTrack_GetValue(frames, 7), -1);
}

TEST_F(Playback, HeadsAdvanceBySpeedAndATrackTakesItsNodeMatrix) {
  CSequence* s = Play(100, 1);
  s->m_playbackSpeed = 30;  // frames per second, at a game of 60
  CSequenceBaseTrack* graphic = CreateSequenceTrack(eSTT_Graphic);
  s->AddTrack(graphic);
  CSequenceParameterTrack* position = ParamTrack(graphic, eSTT_Real, eBT_Position);
  AddPosition(position, 0, 5, 6);
  g_SequenceManager.UpdateInstancesForRoom(kRoom);
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 0.5f);
  TrackEvalNode* node = Instance()->m_pEvalRoot;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_pTrack, graphic);
  EXPECT_FLOAT_EQ(node->m_eval.matrix.m[12], 5);
  EXPECT_FLOAT_EQ(node->m_eval.matrix.m[13], 6);

  s->m_playbackSpeedType = 1;
  s->m_playbackSpeed = 2;
  g_SequenceManager.UpdateInstancesForRoom(kRoom);
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 2.5f);
  EXPECT_EQ(Instance()->m_pEvalRoot, node);  // the node is kept

  // A head that is not a number comes back to the start rather than poisoning the walk.
  Instance()->m_headPosition = std::nanf("");
  g_SequenceManager.UpdateInstancesForRoom(kRoom);
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 0);
}

TEST_F(Playback, OnceModeFinishesAndIsSkippedUntilChanged) {
  CSequence* s = Play(60, 0);
  s->m_playbackSpeedType = 1;
  s->m_playbackSpeed = 1;
  AddKey<CMomentEventKey>(s->m_pMomentEventKeyframes, eTrackKey_Moment, 60, 0);
  Instance()->m_headPosition = 59.4f;
  g_SequenceManager.UpdateInstancesForRoom(kRoom);
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 60);
  EXPECT_TRUE(Instance()->m_finished);
  EXPECT_EQ(MomentEventCount(), 1);  // still queued in the step it finishes

  Instance()->m_headPosition = 10;  // moved without marking the element: nothing happens
  g_SequenceManager.UpdateInstancesForRoom(kRoom);
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 10);
  EXPECT_EQ(MomentEventCount(), 0);

  g_element.changed = ParamBit(eBT_Position);
  g_SequenceManager.UpdateInstancesForRoom(kRoom);
  EXPECT_FALSE(Instance()->m_finished);
  EXPECT_EQ(g_element.changed, 0u);
}

TEST_F(Playback, MessagesBroadcastEachTextInOrderAcrossALoopWrap) {
  CSequence* s = Play(60, 1);
  s->m_playbackSpeedType = 1;
  s->m_playbackSpeed = 4;
  auto* late = AddKey<CMessageEventKey>(s->m_pMessageEventKeyframes, eTrackKey_Message, 59, 0);
  late->SetMessageCount(2);
  late->m_pMessages[0] = SequenceStrDup("first");
  late->m_pMessages[1] = SequenceStrDup("second");
  auto* early = AddKey<CMessageEventKey>(s->m_pMessageEventKeyframes, eTrackKey_Message, 1, 0);
  early->SetMessageCount(1);
  early->m_pMessages[0] = SequenceStrDup("wrapped");

  Instance()->m_headPosition = 58;
  g_SequenceManager.UpdateInstancesForRoom(kRoom);
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 2);
  ASSERT_EQ(g_broadcasts.size(), 3u);
  EXPECT_NE(g_broadcasts[0].find("first"), std::string::npos);
  EXPECT_NE(g_broadcasts[0].find("sequence event"), std::string::npos);
  EXPECT_NE(g_broadcasts[0].find("element_id"), std::string::npos);
  EXPECT_NE(g_broadcasts[1].find("second"), std::string::npos);
  EXPECT_NE(g_broadcasts[2].find("wrapped"), std::string::npos);
  EXPECT_EQ(g_Generic_EventData, -1);  // the map lives only during its dispatch
}

TEST_F(Playback, InstanceTracksSpawnShowAndPlaceTheirInstances) {
  CSequence* s = Play(60, 1);
  s->m_playbackSpeedType = 1;
  s->m_playbackSpeed = 0;
  CSequenceBaseTrack* track = CreateSequenceTrack(eSTT_Instance);
  s->AddTrack(track);
  AddKey<CInstanceTrackKey>(track->getKeyframeStore(), eTrackKey_Instance, 0, 30)->m_objectIndex = 5;
  AddKey<CInstanceTrackKey>(track->getKeyframeStore(), eTrackKey_Instance, 30, 30)->m_objectIndex = 6;
  ParamTrack(track, eSTT_Real, eBT_Rotation);
  CSequenceParameterTrack* scale = ParamTrack(track, eSTT_Real, eBT_Scale);
  AddKey<CRealTrackKey>(scale->getKeyframeStore(), eTrackKey_Real, 0, 60, 0)->m_value = 1;
  AddKey<CRealTrackKey>(scale->getKeyframeStore(), eTrackKey_Real, 0, 60, 1)->m_value = 1;
  Instance()->m_headPosition = 10;
  g_element.xscale = -1;

  g_SequenceManager.UpdateInstancesForRoom(kRoom);
  ASSERT_EQ(g_objects.size(), 2u);
  const int first = g_objects.begin()->first;
  const int second = std::next(g_objects.begin())->first;
  EXPECT_EQ(g_objects[first], 5);
  EXPECT_TRUE(g_placed[first].visible);
  EXPECT_FALSE(g_placed[second].visible);
  EXPECT_TRUE(g_placed[second].inSequence);
  const SeqInstancePlacement& p = g_placed[first].placement;
  ASSERT_NE(p.what & kSeqPlaceScale, 0u);
  EXPECT_FLOAT_EQ(p.xscale, -1);
  EXPECT_FLOAT_EQ(p.yscale, 1);
  EXPECT_FLOAT_EQ(p.angle, -360);

  g_SequenceManager.FreeInstance(Instance());
  EXPECT_EQ(g_destroyed.size(), 2u);
}

TEST_F(Playback, AudioTracksGetOneEmitterPerPathReleasedWithTheInstance) {
  CSequence* inner = g_SequenceManager.GetNewSequence();
  inner->m_length = 10;
  CSequenceBaseTrack* audio = CreateSequenceTrack(eSTT_Audio);
  inner->AddTrack(audio);
  AddKey<CAudioTrackKey>(audio->getKeyframeStore(), eTrackKey_Audio, 0, 10)->m_soundIndex = 3;
  CSequence* s = Play(60, 1);
  CSequenceBaseTrack* nest = CreateSequenceTrack(eSTT_Sequence);
  s->AddTrack(nest);
  AddKey<CSequenceTrackKey>(nest->getKeyframeStore(), eTrackKey_Sequence, 0, 20)->m_sequence = inner->m_id;
  AddKey<CSequenceTrackKey>(nest->getKeyframeStore(), eTrackKey_Sequence, 30, 20)->m_sequence = inner->m_id;
  const bool savedAudio = g_UseNewAudio;
  g_UseNewAudio = true;
  g_SequenceManager.UpdateInstancesForRoom(kRoom);
  ASSERT_EQ(Instance()->m_audioMap.Count(), 2);
  const int first = Instance()->m_audioMap.At(0).value.m_emitterIndex;
  const int second = Instance()->m_audioMap.At(1).value.m_emitterIndex;
  EXPECT_NE(first, second);
  EXPECT_TRUE(Audio_EmitterExists(first));
  EXPECT_TRUE(Audio_EmitterExists(second));
  g_SequenceManager.FreeInstance(Instance());
  EXPECT_FALSE(Audio_EmitterExists(first));
  EXPECT_FALSE(Audio_EmitterExists(second));
  g_UseNewAudio = savedAudio;
}

}  // namespace
