// The sequence and animation-curve built-ins through the built-in table: the property setters and
// their clamps, finding, making and destroying sequences and curves, keyframe description maps,
// track makers, curve channels and their evaluation, and the object override of instance tracks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/SequenceWorld.h"
#include "sequence/TrackKeys.h"
#include "support/BuiltinCall.h"
#include "core/QZKQLException.h"
#include "core/VariableAccess.h"
#include "core/VariableNames.h"

using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Errors;
using builtin_call::Num;
using builtin_call::Str;

namespace {

RValue Obj(QZObjectBase* obj) {
  RValue v{};
  Result_Object(v, obj);
  return v;
}

class SequenceBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    int id;
    if (!Code_Function_Find("sequence_length", &id)) InitSequenceFunctions();
    FINALIZE_Sequence_Main();
    m_sequence = g_SequenceManager.GetNewSequence();
    m_sequence->m_length = 60;
  }
  void TearDown() override { FINALIZE_Sequence_Main(); }
  CSequence* m_sequence = nullptr;
};

TEST_F(SequenceBuiltins, PropertySettersClampAndGettersRead) {
  const double id = m_sequence->m_id;
  EXPECT_EQ(CallNum("sequence_length", {Num(id), Num(-5)}), -1);
  EXPECT_EQ(m_sequence->m_length, 0);
  CallNum("sequence_fps", {Num(id), Num(-1)});
  EXPECT_EQ(m_sequence->m_playbackSpeed, 0);
  CallNum("sequence_loopmode", {Num(id), Num(7)});
  EXPECT_EQ(m_sequence->m_playback, 7);
  EXPECT_EQ(CallNum("sequence_get_loopmode", {Num(id)}), 7);
  EXPECT_EQ(CallNum("sequence_get_length", {Str("nobody")}), -1);
  RValue name = Call("sequence_get_name", {Num(id)});
  EXPECT_STREQ(RValue_GetText(&name), "");
  FREE_RValue(&name);
  CallNum("sequence_name", {Num(id), Str("intro")});
  EXPECT_EQ(CallNum("sequence_get_fps", {Str("intro")}), 0);

  // A curve object names no sequence: the getter says nothing, the finder reports it.
  CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
  Errors errors;
  EXPECT_EQ(CallNum("sequence_get_name", {Obj(curve)}), -1);
  EXPECT_FALSE(errors.Reported("sequence_get() - specified sequence not valid"));
  Call("sequence_get", {Obj(curve)});
  EXPECT_TRUE(errors.Reported("sequence_get() - specified sequence not valid"));
  EXPECT_EQ(CallNum("sequence_length", {Num(id)}), -1);
  EXPECT_TRUE(errors.Reported("sequence_length() - wrong number of arguments"));
}

TEST_F(SequenceBuiltins, ExistenceDestructionAndTheDataFileRefusal) {
  EXPECT_EQ(CallNum("sequence_exists", {Str(std::to_string(m_sequence->m_id).c_str())}), 1);
  EXPECT_EQ(CallNum("sequence_exists", {Obj(m_sequence)}), 1);
  RValue made = Call("sequence_create");
  ASSERT_EQ(made.kind & MASK_KIND_RVALUE, VALUE_OBJECT);
  auto* created = static_cast<CSequence*>(made.pObj);
  Call("sequence_destroy", {Obj(created)});
  EXPECT_EQ(CallNum("sequence_exists", {Obj(created)}), 0);

  Errors errors;
  m_sequence->m_fromDataFile = 1;
  Call("sequence_destroy", {Num(m_sequence->m_id)});
  EXPECT_TRUE(errors.Reported("sequence_destroy() - can't delete a sequence created in the IDE"));
  EXPECT_EQ(CallNum("sequence_exists", {Num(m_sequence->m_id)}), 1);

  CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
  EXPECT_EQ(CallNum("animcurve_exists", {Num(curve->m_id)}), 1);
  Call("animcurve_destroy", {Obj(curve)});
  EXPECT_EQ(CallNum("animcurve_exists", {Obj(curve)}), 0);
}

TEST_F(SequenceBuiltins, TrackMakersAndKeyframeMaps) {
  Errors errors;
  EXPECT_EQ(CallNum("sequence_track_new", {Num(12)}), -1);
  EXPECT_TRUE(errors.Reported("Unsupported track type"));
  EXPECT_EQ(CallNum("sequence_keyframe_new", {Num(8)}), -1);
  EXPECT_TRUE(errors.Reported("Unsupported keyframe type"));
  RValue track = Call("sequence_track_new", {Num(eSTT_Audio)});
  ASSERT_EQ(track.kind & MASK_KIND_RVALUE, VALUE_OBJECT);
  auto* audio = static_cast<CSequenceBaseTrack*>(track.pObj);
  EXPECT_EQ(CallNum("sequence_track_get_type", {Num(audio->m_trackID)}), eSTT_Audio);

  auto* key = static_cast<CAudioTrackKey*>(NewTrackKey(eTrackKey_Audio));
  key->m_channel = 0;
  key->m_soundIndex = 4;
  KeyChannelMap* channels = NewKeyChannelMap();
  channels->Insert(0, key);
  audio->getKeyframeStore()->AddKeyframeCommon(3, 2, false, false, channels);
  const int map = static_cast<int>(CallNum("sequence_track_get_keyframe", {Obj(audio), Num(0)}));
  ASSERT_GE(map, 0);
  EXPECT_EQ(GetDsMap(map)->Size(), 7);
  DestroyDsMap(map);
  EXPECT_EQ(CallNum("sequence_track_get_keyframe", {Obj(audio), Num(-1)}), -1);
  EXPECT_EQ(CallNum("sequence_track_get_keyframe", {Obj(audio), Num(1)}), -1);

  // A keyframe without a payload is described by its four common entries.
  audio->getKeyframeStore()->AddKeyframeCommon(9, 1, false, false, NewKeyChannelMap());
  const int bare = static_cast<int>(CallNum("sequence_track_get_keyframe", {Obj(audio), Num(1)}));
  ASSERT_GE(bare, 0);
  EXPECT_EQ(GetDsMap(bare)->Size(), 4);
  DestroyDsMap(bare);

  CSequenceBaseTrack* frames = CreateSequenceTrack(eSTT_SpriteFrames);
  auto* frame = static_cast<CSpriteFramesTrackKey*>(NewTrackKey(eTrackKey_SpriteFrames));
  KeyChannelMap* frameChannels = NewKeyChannelMap();
  frameChannels->Insert(0, frame);
  frames->getKeyframeStore()->AddKeyframeCommon(0, 1, false, false, frameChannels);
  EXPECT_EQ(CallNum("sequence_track_get_keyframe", {Obj(frames), Num(0)}), -1);
  FREE_RValue(&track);
}

// Member assignment as compiled code does it: the member's slot by name, then the set.
void SetMember(QZObjectBase* obj, const char* name, RValue value) {
  Variable_SetValue_Direct(obj, Code_Variable_Find_Slot_From_Name(obj, name), ARRAY_INDEX_NO_INDEX, &value);
  FREE_RValue(&value);
}

RValue ArrayOf(const RValue& element) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  CreateArray(&v, 0);
  RValue copy = element;
  AddRValueToArray(&v, &copy);
  return v;
}

// A track of each type given a keyframe with one payload by member assignment, as compiled code
// does it; each track's keyframe count and that keyframe's channel count, in order.
std::vector<std::pair<int, int>> AssignKeyframes(const std::vector<int>& types) {
  std::vector<std::pair<int, int>> counts;
  for (int type : types) {
    RValue track = Call("sequence_track_new", {Num(type)});
    RValue key = Call("sequence_keyframe_new", {Num(type)});
    RValue data = Call("sequence_keyframedata_new", {Num(type)});
    if ((track.kind & MASK_KIND_RVALUE) == VALUE_OBJECT && (key.kind & MASK_KIND_RVALUE) == VALUE_OBJECT &&
        (data.kind & MASK_KIND_RVALUE) == VALUE_OBJECT) {
      SetMember(key.pObj, "channels", ArrayOf(data));
      SetMember(track.pObj, "keyframes", ArrayOf(key));
      const KeyChannelMap* channels = static_cast<Keyframe*>(key.pObj)->m_pChannels;
      counts.emplace_back(static_cast<CSequenceBaseTrack*>(track.pObj)->getKeyframeCount(),
                          channels != nullptr ? channels->m_numUsed : 0);
    } else {
      counts.emplace_back(-1, -1);  // not made
    }
    FREE_RValue(&data);
    FREE_RValue(&key);
    FREE_RValue(&track);
  }
  return counts;
}

// Errors raised through built-ins and unwound by exception (as a script's try/catch does) leave
// nothing behind: tracks of every kind made afterwards take the keyframes that member assignment
// gives them. The classes' shared prototypes were made under name tables since emptied (as a
// fixture or a newly loaded data file does), and the errors' own member names are the first
// registered in the new tables, so that the ids of the old tables name other variables now.
TEST_F(SequenceBuiltins, ErrorsUnwoundThroughBuiltInsLeaveMemberAssignmentWorking) {
  const std::vector<int> types = {eSTT_Text, eSTT_Sequence, eSTT_String, eSTT_Real, eSTT_Color, eSTT_Graphic};
  const std::vector<std::pair<int, int>> one(types.size(), {1, 1});
  EXPECT_EQ(AssignKeyframes(types), one);
  Code_Variable_Init(0, 0, 0);

  const bool suppressed = g_fSuppressErrors;
  g_fSuppressErrors = false;
  int caught = 0;
  const std::vector<std::pair<const char*, std::vector<RValue>>> failing = {
      {"sequence_track_new", {Num(12)}},   {"sequence_keyframe_new", {Num(8)}},
      {"sequence_keyframedata_new", {Num(99)}}, {"sequence_get", {Str("nobody")}},
      {"animcurve_get", {Num(-4)}},        {"sequence_length", {Num(1)}},
  };
  for (const auto& [name, args] : failing) {
    try {
      RValue result = Call(name, args);
      FREE_RValue(&result);
    } catch (const QZKQLException&) {
      ++caught;
      // A call that throws leaves its arguments unreleased.
      for (RValue a : args) FREE_RValue(&a);
    }
  }
  g_pFunction = nullptr;
  g_fSuppressErrors = suppressed;
  EXPECT_EQ(caught, static_cast<int>(failing.size()));

  EXPECT_EQ(AssignKeyframes(types), one);
}

TEST_F(SequenceBuiltins, CurveChannelsFoundByNameOrIndexAndEvaluated) {
  CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
  CAnimCurveChannel* channels[2] = {new CAnimCurveChannel(), new CAnimCurveChannel()};
  channels[1]->SetName("y");
  CCurvePoint* points[2] = {new CCurvePoint(), new CCurvePoint()};
  points[1]->m_x = 1;
  points[1]->m_value = 10;
  channels[0]->SetPoints(points, 2);
  curve->SetChannels(channels, 2);

  Errors errors;
  EXPECT_EQ(CallNum("animcurve_get_channel", {Obj(curve), Num(5)}), -1);
  EXPECT_TRUE(errors.Reported("animcurve_get_channel() - specified channel index out of range"));
  EXPECT_EQ(CallNum("animcurve_get_channel", {Obj(curve), Str("x")}), -1);
  RValue byName = Call("animcurve_get_channel", {Num(curve->m_id), Str("y")});
  EXPECT_EQ(byName.pObj, channels[1]);
  EXPECT_EQ(CallNum("animcurve_get_channel_index", {Obj(curve), Str("y")}), 1);
  EXPECT_EQ(CallNum("animcurve_channel_evaluate", {Obj(channels[0]), Num(2)}),
            CallNum("animcurve_channel_evaluate", {Obj(channels[0]), Num(1)}));
  EXPECT_EQ(CallNum("animcurve_channel_evaluate", {Obj(channels[0]), Num(0.5)}), 5);
  EXPECT_EQ(CallNum("animcurve_channel_evaluate", {Obj(curve), Num(0.5)}), 0);
  EXPECT_TRUE(errors.Reported("animcurvechannel_evaluate() - first parameter is not valid animation curve channel"));
}

// The override through the built-in, with the instance made in a running room.
class SequenceOverride : public SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    int id;
    if (!Code_Function_Find("sequence_length", &id)) InitSequenceFunctions();
  }
};

TEST_F(SequenceOverride, AnObjectOverrideReplacesTheSpawnedInstance) {
  CSequence* sequence = g_SequenceManager.GetNewSequence();
  sequence->m_length = 60;
  CSequenceBaseTrack* track = CreateSequenceTrack(eSTT_Instance);
  auto* key = static_cast<CInstanceTrackKey*>(NewTrackKey(eTrackKey_Instance));
  key->m_objectIndex = 3;
  KeyChannelMap* channels = NewKeyChannelMap();
  channels->Insert(0, key);
  track->getKeyframeStore()->AddKeyframeCommon(0, 60, false, false, channels);
  sequence->AddTrack(track);
  CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
  instance->m_sequenceIndex = sequence->m_id;

  Call("sequence_instance_override_object", {Obj(instance), Num(3), Num(6)});
  ASSERT_EQ(instance->m_instanceMap.Count(), 1);
  EXPECT_EQ(instance->m_instanceMap.At(0).value.m_overrideObject, 6);
  {
    SeqStackScope scope(sequence);
    instance->SetupInstances(sequence->m_pTracks, -1, -1, -1);
  }
  EXPECT_EQ(InstancesOf(6).size(), 1u);
  EXPECT_EQ(Spawned(), 1u);
}

}  // namespace
