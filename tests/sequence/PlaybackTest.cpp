// Sequence playback in a running room: the play modes, parameter evaluation into the nodes, the
// per-step head, the message and moment events, and the object instances of instance tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "audio/AudioEmitter.h"
#include "core/Timing.h"
#include "data/EventDataMap.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequencePlayback.h"
#include "sequence/SequenceTrack.h"
#include "sequence/SequenceWorld.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackKeys.h"

namespace {

// Runs the game at 60 frames per second for each test and sets the rate back to 0 afterwards; head
// speeds given per second are measured against this rate.
class Playback : public SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    g_GameTimer.SetFrameRate(60);
  }
  void TearDown() override {
    g_GameTimer.SetFrameRate(0);
    SequenceWorld::TearDown();
  }
  // A sequence of the length and mode played by a new element of the room.
  CSequence* Play(float length, int mode) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = length;
    s->m_playback = mode;
    // The element made for the sequence is kept so Instance can resolve the sequence instance it
    // plays.
    m_element = AddElement(s->m_id);
    return s;
  }
  // Resolves the element's instance by id on each call, so a test always sees the instance the
  // manager holds at that moment.
  CSequenceInstance* Instance() { return g_SequenceManager.GetInstanceFromID(m_element->m_instanceIndex); }
  // One playback step for every sequence instance in the running room.
  void Update() { g_SequenceManager.UpdateInstancesForRoom(Run_Room); }

  // Last element made by Play; null until Play runs.
  CLayerSequenceElement* m_element = nullptr;
};

// Adds a keyframe (or a channel to the keyframe at that frame) and returns its payload.
template <typename Key>
Key* AddKey(CKeyFrameStore* store, int keyKind, float frame, float length, int channel = 0) {
  auto* payload = static_cast<Key*>(NewTrackKey(keyKind));
  payload->m_channel = channel;
  // A keyframe already at that frame receives the payload as a further channel, so no second
  // keyframe is made at the same frame.
  for (int i = 0; i < store->getKeyframeCount(); ++i) {
    if (store->GetKeyframe(i)->m_key != frame) continue;
    store->GetKeyframe(i)->m_pChannels->Insert(channel, payload);
    return payload;
  }
  KeyChannelMap* map = NewKeyChannelMap();
  map->Insert(channel, payload);
  // A new frame gets a fresh channel map holding the payload; a refused add fails the test, yet
  // the payload is still returned.
  EXPECT_TRUE(store->AddKeyframeCommon(frame, length, false, false, map));
  return payload;
}

// Creates a parameter track of the given type, chooses its parameter by the builtin id and places
// it under parent.
CSequenceParameterTrack* ParamTrack(CSequenceBaseTrack* parent, int32_t type, int builtin) {
  auto* t = static_cast<CSequenceParameterTrack*>(CreateSequenceTrack(type));
  t->m_builtinName = builtin;
  parent->AddTrack(t);
  return t;
}

// x goes on channel 0 and y on channel 1 of the same keyframe at that frame.
void AddPosition(CSequenceParameterTrack* t, float frame, float x, float y) {
  AddKey<CRealTrackKey>(t->getKeyframeStore(), eTrackKey_Real, frame, 1, 0)->m_value = x;
  AddKey<CRealTrackKey>(t->getKeyframeStore(), eTrackKey_Real, frame, 1, 1)->m_value = y;
}

TEST(SequenceWrapping, PlayModesBringTheHeadBackIntoRange) {
  // Finalized at both ends, since this test has no fixture to do it.
  FINALIZE_Sequence_Main();
  CSequence* s = g_SequenceManager.GetNewSequence();
  s->m_length = 60;
  struct Case {
    int mode;
    float head, direction;
    float wantHead, wantDirection;
    bool finished, wrapped;
  };
  // Mode 1 wraps past the end back by the length (61.5 to 1.5); mode 2 reflects and turns (61 to
  // 59 moving back, -1 to 1 moving forward, 121 to 1); mode 0 clamps 60.4 to 60 and finishes
  // moving forward past the end or moving back at 0, but with direction -1 past the end it only
  // clamps.
  const Case cases[] = {
      {1, 61.5f, 1, 1.5f, 1, false, true},  {1, 30, 1, 30, 1, false, false}, {2, 61, 1, 59, -1, false, true},
      {2, -1, -1, 1, 1, false, true},       {2, 121, 1, 1, 1, false, true},  {0, 60.4f, 1, 60, 1, true, true},
      {0, 0, -1, 0, -1, true, true},        {0, 60.4f, -1, 60, -1, false, false},
  };
  for (const Case& c : cases) {
    s->m_playback = c.mode;
    float head = c.head, direction = c.direction;
    // finished starts true and wrapped false, so each case shows which flags the call sets or
    // clears.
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
  // Halfway between keys at frames 0 and 10, x goes from 0 to 100 and reads 50, y from 10 to 50
  // and reads 30; the mask ~0u asks for every parameter, and setMask records position as written.
  graphic->EvaluateTrack(5, 60, e, ~0u);
  EXPECT_FLOAT_EQ(e.x, 50);
  EXPECT_FLOAT_EQ(e.y, 30);
  EXPECT_NE(e.setMask & ParamBit(eBT_Position), 0u);

  // With interpolation 0 the earlier key holds: frame 5 still reads the frame-0 values until frame
  // 10 is reached.
  position->m_interpolation = 0;
  graphic->EvaluateTrack(5, 60, e, ~0u);
  EXPECT_FLOAT_EQ(e.x, 0);
  EXPECT_FLOAT_EQ(e.y, 10);
  graphic->EvaluateTrack(10, 60, e, ~0u);
  EXPECT_FLOAT_EQ(e.x, 100);

  // A changed keyframe rebuilds the cache.
  position->getKeyframeStore()->GetKeyframe(1)->SignalChange();
  // The value is changed after the signal, and the next evaluation still reads the new 200.
  static_cast<CRealTrackKey*>(position->getKeyframeStore()->GetKeyframe(1)->GetChannel(0))->m_value = 200;
  graphic->EvaluateTrack(10, 60, e, ~0u);
  EXPECT_FLOAT_EQ(e.x, 200);
}

TEST_F(Playback, ColourImageSpeedAndSpriteFrames) {
  CSequenceBaseTrack* graphic = CreateSequenceTrack(eSTT_Graphic);
  CSequenceParameterTrack* blend = ParamTrack(graphic, eSTT_Color, eBT_BlendMultiply);
  // The packed colour is expected to give multiply channels 0, 0, 1, 1.
  AddKey<CColorTrackKey>(blend->getKeyframeStore(), eTrackKey_Colour, 0, 1)->m_colour = 0xFFFF0000u;
  // Graphic key from frame 10, lasting 20 frames.
  AddKey<CGraphicTrackKey>(graphic->getKeyframeStore(), eTrackKey_Graphic, 10, 20);
  CSequenceParameterTrack* speed = ParamTrack(graphic, eSTT_Real, eBT_ImageSpeed);
  // Two keys of 0.5 hold the image speed constant.
  AddKey<CRealTrackKey>(speed->getKeyframeStore(), eTrackKey_Real, 0, 1)->m_value = 0.5f;
  AddKey<CRealTrackKey>(speed->getKeyframeStore(), eTrackKey_Real, 5, 1)->m_value = 0.5f;

  TrackEval e;
  // At frame 14 animDistance is 2, matching 4 frames into the graphic key at speed 0.5; the
  // presence flag marks that an image speed was evaluated.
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
  // A sprite-frame key from frame 0 for 4 frames at image 2: frame 2 reads 2.5, and frame 7, past
  // the key, reads -1.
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
  // One step at 30 frames per second in a 60-frame game moves the head by 0.5; the evaluation root
  // belongs to the graphic track, and its matrix translation holds the position 5, 6.
  Update();
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 0.5f);
  TrackEvalNode* node = Instance()->m_pEvalRoot;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_pTrack, graphic);
  EXPECT_FLOAT_EQ(node->m_eval.matrix.m[12], 5);
  EXPECT_FLOAT_EQ(node->m_eval.matrix.m[13], 6);

  // With speed type 1 the speed counts sequence frames per step, so 2 moves the head from 0.5 to
  // 2.5.
  s->m_playbackSpeedType = 1;
  s->m_playbackSpeed = 2;
  Update();
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 2.5f);
  EXPECT_EQ(Instance()->m_pEvalRoot, node);  // the node is kept

  // A head that is not a number comes back to the start rather than poisoning the walk.
  Instance()->m_headPosition = std::nanf("");
  Update();
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 0);
}

TEST_F(Playback, OnceModeFinishesAndIsSkippedUntilChanged) {
  CSequence* s = Play(60, 0);
  // Speed type 1 with speed 1: one frame per step.
  s->m_playbackSpeedType = 1;
  s->m_playbackSpeed = 1;
  // A moment event on the final frame 60.
  AddKey<CMomentEventKey>(s->m_pMomentEventKeyframes, eTrackKey_Moment, 60, 0);
  Instance()->m_headPosition = 59.4f;
  // 59.4 plus one frame passes the end, clamps to 60 and finishes the instance.
  Update();
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 60);
  EXPECT_TRUE(Instance()->m_finished);
  EXPECT_EQ(MomentEventCount(), 1);  // still queued in the step it finishes

  Instance()->m_headPosition = 10;  // moved without marking the element: nothing happens
  Update();
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 10);
  EXPECT_EQ(MomentEventCount(), 0);

  // Marking a change on the element makes the step process the instance again: it is no longer
  // finished and the mask is consumed.
  m_element->m_changeMask = ParamBit(eBT_Position);
  Update();
  EXPECT_FALSE(Instance()->m_finished);
  EXPECT_EQ(m_element->m_changeMask, 0u);
}

TEST_F(Playback, MessagesBroadcastEachTextInOrderAcrossALoopWrap) {
  CSequence* s = Play(60, 1);
  s->m_playbackSpeedType = 1;
  // Four frames per step.
  s->m_playbackSpeed = 4;
  // Two texts at frame 59 and one at frame 1.
  auto* late = AddKey<CMessageEventKey>(s->m_pMessageEventKeyframes, eTrackKey_Message, 59, 0);
  late->SetMessageCount(2);
  late->m_pMessages[0] = SequenceStrDup("first");
  late->m_pMessages[1] = SequenceStrDup("second");
  auto* early = AddKey<CMessageEventKey>(s->m_pMessageEventKeyframes, eTrackKey_Message, 1, 0);
  early->SetMessageCount(1);
  early->m_pMessages[0] = SequenceStrDup("wrapped");

  Instance()->m_headPosition = 58;
  // From 58 the head moves 4 to 62 and wraps to 2, passing frame 59 before the wrap and frame 1
  // after it, so the three texts are broadcast in that order, each with the text, "sequence event"
  // and "element_id".
  Update();
  EXPECT_FLOAT_EQ(Instance()->m_headPosition, 2);
  ASSERT_EQ(Broadcasts().size(), 3u);
  EXPECT_NE(Broadcasts()[0].find("first"), std::string::npos);
  EXPECT_NE(Broadcasts()[0].find("sequence event"), std::string::npos);
  EXPECT_NE(Broadcasts()[0].find("element_id"), std::string::npos);
  EXPECT_NE(Broadcasts()[1].find("second"), std::string::npos);
  EXPECT_NE(Broadcasts()[2].find("wrapped"), std::string::npos);
  EXPECT_EQ(g_Generic_EventData, -1);  // the map lives only during its dispatch
}

TEST_F(Playback, InstanceTracksSpawnShowAndPlaceTheirInstances) {
  CSequence* s = Play(60, 1);
  s->m_playbackSpeedType = 1;
  // Speed 0 keeps the head at 10 through the step.
  s->m_playbackSpeed = 0;
  CSequenceBaseTrack* track = CreateSequenceTrack(eSTT_Instance);
  s->AddTrack(track);
  // Object 5 covers frames 0 to 30 and object 6 frames 30 to 60; both instances are spawned, but
  // only the one whose key covers the head is visible.
  AddKey<CInstanceTrackKey>(track->getKeyframeStore(), eTrackKey_Instance, 0, 30)->m_objectIndex = 5;
  AddKey<CInstanceTrackKey>(track->getKeyframeStore(), eTrackKey_Instance, 30, 30)->m_objectIndex = 6;
  // A rotation track with no keys.
  ParamTrack(track, eSTT_Real, eBT_Rotation);
  CSequenceParameterTrack* scale = ParamTrack(track, eSTT_Real, eBT_Scale);
  // Scale 1 on both channels over the whole length; with the element's xscale of -1 the spawned
  // instance's scale reads -1, 1.
  AddKey<CRealTrackKey>(scale->getKeyframeStore(), eTrackKey_Real, 0, 60, 0)->m_value = 1;
  AddKey<CRealTrackKey>(scale->getKeyframeStore(), eTrackKey_Real, 0, 60, 1)->m_value = 1;
  Instance()->m_headPosition = 10;
  m_element->m_xscale = -1;

  Update();
  ASSERT_EQ(Spawned(), 2u);
  ASSERT_EQ(InstancesOf(5).size(), 1u);
  ASSERT_EQ(InstancesOf(6).size(), 1u);
  CInstance* first = InstancesOf(5)[0];
  CInstance* second = InstancesOf(6)[0];
  EXPECT_NE(first->i_flags & INSTANCE_FLAG_VISIBLE, 0u);
  EXPECT_EQ(second->i_flags & INSTANCE_FLAG_VISIBLE, 0u);
  // The hidden instance is still marked as in a sequence and owned by this sequence instance.
  EXPECT_NE(second->i_flags & INSTANCE_FLAG_IN_SEQUENCE, 0u);
  EXPECT_EQ(second->i_pOwnerSequence, Instance());
  EXPECT_FLOAT_EQ(first->i_imagescalex, -1);
  EXPECT_FLOAT_EQ(first->i_imagescaley, 1);
  EXPECT_FLOAT_EQ(first->i_imageangle, -360);

  // Freeing the sequence instance destroys both spawned instances; the element's index is then
  // cleared so it no longer names the freed instance.
  g_SequenceManager.FreeInstance(Instance());
  m_element->m_instanceIndex = -1;
  EXPECT_EQ(Destroyed(), 2u);
  EXPECT_EQ(Spawned(), 0u);
}

TEST_F(Playback, AudioTracksGetOneEmitterPerPathReleasedWithTheInstance) {
  CSequence* inner = g_SequenceManager.GetNewSequence();
  // A ten-frame inner sequence whose audio track plays sound 3 across its length.
  inner->m_length = 10;
  CSequenceBaseTrack* audio = CreateSequenceTrack(eSTT_Audio);
  inner->AddTrack(audio);
  AddKey<CAudioTrackKey>(audio->getKeyframeStore(), eTrackKey_Audio, 0, 10)->m_soundIndex = 3;
  CSequence* s = Play(60, 1);
  CSequenceBaseTrack* nest = CreateSequenceTrack(eSTT_Sequence);
  s->AddTrack(nest);
  // Two keys nest the same inner sequence at frames 0 and 30, so its one audio track is reached by
  // two paths.
  AddKey<CSequenceTrackKey>(nest->getKeyframeStore(), eTrackKey_Sequence, 0, 20)->m_sequence = inner->m_id;
  AddKey<CSequenceTrackKey>(nest->getKeyframeStore(), eTrackKey_Sequence, 30, 20)->m_sequence = inner->m_id;
  // The audio flag is switched on for this test and set back at the end.
  const bool savedAudio = g_UseNewAudio;
  g_UseNewAudio = true;
  Update();
  // One map entry per path, each with its own emitter.
  ASSERT_EQ(Instance()->m_audioMap.Count(), 2);
  const int first = Instance()->m_audioMap.At(0).value.m_emitterIndex;
  const int second = Instance()->m_audioMap.At(1).value.m_emitterIndex;
  EXPECT_NE(first, second);
  EXPECT_TRUE(Audio_EmitterExists(first));
  EXPECT_TRUE(Audio_EmitterExists(second));
  // Freeing the instance releases both emitters.
  g_SequenceManager.FreeInstance(Instance());
  m_element->m_instanceIndex = -1;
  EXPECT_FALSE(Audio_EmitterExists(first));
  EXPECT_FALSE(Audio_EmitterExists(second));
  g_UseNewAudio = savedAudio;
}

}  // namespace
