// The animation state: queuing delays, replacing entries, mixing (zero-length mixes, rotations the
// shorter way, held properties, attachment thresholds) and the order of notifications.
#include <string>
#include <vector>

#include "skeleton/Animation.h"
#include "skeleton/Attachment.h"
#include "skeleton/AnimationState.h"
#include "skeleton/AnimationStateData.h"
#include "skeleton/Bone.h"
#include "skeleton/Event.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonTestSupport.h"
#include "skeleton/Slot.h"
#include "skeleton/SlotData.h"

namespace {

// Every key list starts at time 0. loop1 and beat end with a key at 1, which is why the tests
// treat them as one second long. turn, back, move and swap each key one value: root's rotation,
// root's x, or slot s0's attachment.
const char kAnimations[] = R"({
  "loop1": {"bones": {"b": {"rotate": [{"time": 0}, {"time": 1}]}}},
  "turn": {"bones": {"root": {"rotate": [{"time": 0, "value": 170}]}}},
  "back": {"bones": {"root": {"rotate": [{"time": 0, "value": -170}]}}},
  "move": {"bones": {"root": {"translatex": [{"time": 0, "value": 100}]}}},
  "swap": {"slots": {"s0": {"attachment": [{"time": 0, "name": "body"}]}}},
  "beat": {"events": [{"time": 0.1, "name": "e", "int": 1}, {"time": 0.9, "name": "e", "int": 9}],
           "bones": {"b": {"rotate": [{"time": 0}, {"time": 1}]}}}
})";

// Every notification as "<type> <animation>[ <event int>]".
std::vector<std::string> g_Log;

// Installed as the state's listener. The names are indexed by the event type, so their order must
// follow spEventType's values, and only a notification with a non-null event gets its int
// appended.
void Record(spAnimationState*, spEventType type, spTrackEntry* entry, spEvent* event) {
  static const char* const kNames[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
  std::string line = std::string(kNames[type]) + " " + entry->animation->name;
  if (event) line += " " + std::to_string(event->intValue);
  g_Log.push_back(line);
}

class StateTest : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    // g_Log is global, so it is emptied before each test to keep an earlier test's notifications
    // out of the comparisons.
    g_Log.clear();
    ASSERT_NE(Load(kAnimations), nullptr);
    State();
  }
  spAnimation* Find(const char* name) { return spSkeletonData_findAnimation(skeleton->data, name); }
  // The update comes first so the pose that is applied reflects the time just advanced.
  void Frame(float delta) {
    spAnimationState_update(state, delta);
    spAnimationState_apply(state, skeleton);
  }
  spBone* Root() { return skeleton->bones[0]; }
};

}  // namespace

TEST_F(StateTest, QueuedDelaysCountFromTheEndOfTheLastEntryLessTheMix) {
  spAnimationStateData_setMix(stateData, Find("loop1"), Find("move"), 0.2f);
  spTrackEntry* first = spAnimationState_setAnimation(state, 0, Find("loop1"), 1);
  spAnimationState_update(state, 2.5f);
  EXPECT_FLOAT_EQ(first->trackTime, 2.5f);
  // loop1 loops with one-second cycles, so at trackTime 2.5 the current cycle ends at 3. A queued
  // entry with delay 0 starts at that end less the 0.2 mix, giving 2.8.
  spTrackEntry* next = spAnimationState_addAnimation(state, 0, Find("move"), 0, 0);
  EXPECT_FLOAT_EQ(next->delay, 3 - 0.2f);
  EXPECT_EQ(next->previous, first);

  // An empty animation queued with its own mix takes the difference off too.
  stateData->defaultMix = 0.2f;
  spAnimationState_setAnimation(state, 1, Find("loop1"), 0);
  // Delay 0 resolves to 1 - 0.5 = 0.5. That is the entry's one second less the empty animation's
  // own 0.5 mix, not the 0.2 default, and the empty entry's trackEnd is that mix duration.
  spTrackEntry* empty = spAnimationState_addEmptyAnimation(state, 1, 0.5f, 0);
  EXPECT_FLOAT_EQ(empty->delay, 1 - 0.2f - 0.3f);
  EXPECT_FLOAT_EQ(empty->mixDuration, 0.5f);
  EXPECT_FLOAT_EQ(empty->trackEnd, 0.5f);
}

TEST_F(StateTest, ReplacingAnEntryNeverAppliedEndsItWithoutASecondInterrupt) {
  state->listener = Record;
  spTrackEntry* first = spAnimationState_setAnimation(state, 0, Find("move"), 0);
  Frame(0.1f);
  spAnimationState_setAnimation(state, 0, Find("turn"), 0);
  spTrackEntry* third = spAnimationState_setAnimation(state, 0, Find("back"), 0);
  // turn was set but never applied by a Frame, so back mixes from move directly. turn is
  // interrupted, ended and disposed, and move gets no second interrupt.
  EXPECT_EQ(third->mixingFrom, first);
  EXPECT_EQ(g_Log, (std::vector<std::string>{"start move", "complete move", "interrupt move", "start turn", "interrupt turn",
                                             "end turn", "dispose turn", "start back"}));
}

TEST_F(StateTest, ADelayedEntryWaitsUnappliedAndUnadvanced) {
  // Delay 1 on an empty track: the 0.4 update only counts the delay down to 0.6, and apply returns
  // 0 because nothing was applied.
  spTrackEntry* entry = spAnimationState_addAnimation(state, 0, Find("move"), 0, 1);
  spAnimationState_update(state, 0.4f);
  EXPECT_FLOAT_EQ(entry->delay, 0.6f);
  EXPECT_FLOAT_EQ(entry->trackTime, 0);
  EXPECT_EQ(spAnimationState_apply(state, skeleton), 0);
  EXPECT_FLOAT_EQ(Root()->x, 0);
  // Of the 0.7, 0.6 finishes the delay and the remaining 0.1 becomes track time.
  spAnimationState_update(state, 0.7f);
  EXPECT_NEAR(entry->trackTime, 0.1f, 1e-6);
  EXPECT_EQ(spAnimationState_apply(state, skeleton), 1);
  EXPECT_FLOAT_EQ(Root()->x, 100);
}

TEST_F(StateTest, AZeroMixUndoesThePreviousEntryInOneFrame) {
  spAnimationState_setAnimation(state, 0, Find("turn"), 0);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(Root()->rotation, 170);
  // No mix is set between turn and move, so the rotation returns to the setup 0 within one frame
  // while move already reaches full x.
  spAnimationState_setAnimation(state, 0, Find("move"), 0);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(Root()->rotation, 0);
  EXPECT_FLOAT_EQ(Root()->x, 100);
}

TEST_F(StateTest, RotationsMixTheShorterWay) {
  spAnimationStateData_setMix(stateData, Find("turn"), Find("back"), 1);
  spAnimationState_setAnimation(state, 0, Find("turn"), 0);
  Frame(0.1f);
  spAnimationState_setAnimation(state, 0, Find("back"), 0);
  Frame(0.5f);
  EXPECT_NEAR(Root()->rotation, 180, 1e-3);  // 170 + 20 x 0.5, not 170 - 340 x 0.5
  // At 0.75 of the one-second mix the rotation is 170 + 20 x 0.75 = 185, which continues past 180.
  Frame(0.25f);
  EXPECT_NEAR(Root()->rotation, 185, 1e-3);
}

TEST_F(StateTest, HoldPreviousKeepsThePreviousEntryAtFullWeight) {
  for (int hold : {0, 1}) {
    // Each pass clears the tracks and resets x so that both passes start from the same pose.
    spAnimationState_clearTracks(state);
    Root()->x = 0;
    spAnimationStateData_setMix(stateData, Find("move"), Find("turn"), 1);
    spAnimationState_setAnimation(state, 0, Find("move"), 0);
    Frame(0.1f);
    spTrackEntry* next = spAnimationState_setAnimation(state, 0, Find("turn"), 0);
    next->holdPrevious = hold;
    Frame(0.5f);
    // Half-way through the one-second mix, move's 100 fades to 50 without hold. With holdPrevious
    // set, move stays at full weight and x stays 100.
    EXPECT_FLOAT_EQ(Root()->x, hold ? 100 : 50) << hold;
  }
}

TEST_F(StateTest, AttachmentKeysOfAMixedOutEntryStopAtItsThreshold) {
  spAnimationStateData_setMix(stateData, Find("swap"), Find("move"), 1);
  spAnimationState_setAnimation(state, 0, Find("swap"), 0)->attachmentThreshold = 0.3f;
  Frame(0.1f);
  spAnimationState_setAnimation(state, 0, Find("move"), 0);
  spSlot* slot = skeleton->slots[0];
  // A mix time of 0.2 out of 1 is below the 0.3 threshold, so swap's key still sets body.
  Frame(0.2f);
  EXPECT_STREQ(slot->attachment->name, "body");
  Frame(0.2f);  // mix 0.4: past the threshold, the slot returns to its setup attachment
  EXPECT_STREQ(slot->attachment->name, "head");
}

TEST_F(StateTest, LoopEventsBeforeTheWrapComeBeforeComplete) {
  state->listener = Record;
  spAnimationState_setAnimation(state, 0, Find("beat"), 1);
  // The zero update fires only start. The 0.5 frame crosses the event at 0.1. The 0.7 frame
  // reaches 1.2, firing 0.9, then complete at the wrap, then the event at 0.1 of the next cycle.
  Frame(0);
  Frame(0.5f);
  Frame(0.7f);
  EXPECT_EQ(g_Log, (std::vector<std::string>{"start beat", "event beat 1", "event beat 9", "complete beat",
                                             "event beat 1"}));
  g_Log.clear();
  spAnimationState_clearTracks(state);
  EXPECT_EQ(g_Log, (std::vector<std::string>{"end beat", "dispose beat"}));
}

TEST_F(StateTest, UnknownNamesChangeNothing) {
  // Unknown names return null and create no track, so tracksCount stays 0 even though track 2 was
  // asked for.
  EXPECT_EQ(spAnimationState_setAnimationByName(state, 0, "nope", 1), nullptr);
  EXPECT_EQ(spAnimationState_addAnimationByName(state, 2, "nope", 1, 0), nullptr);
  EXPECT_EQ(state->tracksCount, 0);
  spTrackEntry* entry = spAnimationState_setAnimationByName(state, 1, "move", 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(spAnimationState_getCurrent(state, 1), entry);
  EXPECT_EQ(spAnimationState_getCurrent(state, 5), nullptr);
}

TEST_F(StateTest, AnEmptyAnimationFadesTheTrackOutAndClearsIt) {
  state->listener = Record;
  spAnimationState_setAnimation(state, 0, Find("move"), 0);
  Frame(0.1f);
  spAnimationState_setEmptyAnimation(state, 0, 0.5f);
  // Half of the 0.5 mix into the empty animation has passed, so x is 100 x 0.5 = 50.
  Frame(0.25f);
  EXPECT_FLOAT_EQ(Root()->x, 50);
  // After one more second the empty entry has finished and the track is cleared; the last
  // notification disposes the entry named <empty>.
  for (int i = 0; i < 4; i++) Frame(0.25f);
  EXPECT_EQ(spAnimationState_getCurrent(state, 0), nullptr);
  EXPECT_EQ(g_Log.back(), "dispose <empty>");
}
