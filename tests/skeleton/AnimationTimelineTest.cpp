// Animations as the JSON reader makes them and as their timelines apply: frame search and curves,
// scale, colour, deform, draw-order and event keys, and the reader's failures (each freeing the
// timelines read so far, which the fixture's leak check sees).
#include <string>
#include <vector>

#include "skeleton/Animation.h"
#include "skeleton/Bone.h"
#include "skeleton/Event.h"
#include "skeleton/EventData.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonTestSupport.h"
#include "skeleton/Skin.h"
#include "skeleton/Slot.h"
#include "skeleton/SlotData.h"

namespace {

class TimelineTest : public AnimationTest {
 protected:
  spAnimation* Find(const char* name) {
    spAnimation* animation = spSkeletonData_findAnimation(skeleton->data, name);
    EXPECT_NE(animation, nullptr) << name;
    return animation;
  }
  // Applies the animation at time with weight 1, blend setup, mixing in.
  void Pose(const char* name, float time, int blend = SP_MIX_BLEND_SETUP, float alpha = 1,
            int direction = SP_MIX_DIRECTION_IN) {
    spAnimation_apply(Find(name), skeleton, -1, time, 0, nullptr, alpha, blend, direction);
  }
  spBone* Bone() { return skeleton->bones[1]; }
};

}  // namespace

TEST_F(TimelineTest, FrameSearchStepsAndCurves) {
  ASSERT_NE(Load(R"({
    "steps": {"bones": {"b": {"rotate": [{"time": 0, "Value": 5, "curve": "stepped"}, {"time": 1, "value": 90},
                                         {"time": 2, "value": 30, "curve": [2.5, 0, 2.5, 0]}]}}},
    "one": {"bones": {"b": {"rotate": [{"time": 0.5, "value": 40}]}}}
  })"), nullptr);
  struct Case {
    const char* animation;
    float time;
    float rotation;
  } cases[] = {
      {"steps", 0.99f, 15},  // "Value" is "value"; stepped: the first key holds until the second key's time
      {"steps", 1, 100},     // a key exactly at a frame's time takes that frame
      {"steps", 1.5f, 70},   // linear between 90 and 30
      {"steps", 7, 40},      // after the last key (whose curve is ignored) its value holds
      {"one", 0.5f, 50},     // one frame: that frame's value at and after it
      {"one", 9, 50},
      {"one", 0.2f, 10},  // before it, blend setup gives the setup pose
  };
  for (const Case& c : cases) {
    Bone()->rotation = -1000;
    Pose(c.animation, c.time);
    EXPECT_NEAR(Bone()->rotation, c.rotation, 1e-4) << c.animation << " at " << c.time;
  }
  EXPECT_FLOAT_EQ(Find("steps")->duration, 2);
  // Before the first frame, replace and add leave the value; first moves it towards the setup.
  Bone()->rotation = 50;
  Pose("one", 0.2f, SP_MIX_BLEND_REPLACE, 0.5f);
  EXPECT_FLOAT_EQ(Bone()->rotation, 50);
  Pose("one", 0.2f, SP_MIX_BLEND_FIRST, 0.5f);
  EXPECT_FLOAT_EQ(Bone()->rotation, 30);
  Pose("one", 1, SP_MIX_BLEND_ADD, 0.5f);
  EXPECT_FLOAT_EQ(Bone()->rotation, 50);
}

TEST_F(TimelineTest, ReaderScaleDoublesValuesAndCurveHeightsOnly) {
  ASSERT_NE(Load(R"({"move": {"bones": {"b": {"translate": [
      {"time": 0, "x": 0, "y": 0, "curve": [0.25, 10, 0.75, 20, 0.25, 0, 0.75, 0]}, {"time": 1, "x": 40}]}}}})",
                 2),
            nullptr);
  auto* timeline = (spTranslateTimeline*)Find("move")->timelines->items[0];
  const float* curves = timeline->super.curves->items;
  // The first sample of x's Bezier from (0, 0) over (0.25, 20), (0.75, 40) to (1, 80): the control
  // points' times stay, their values double with the keys'.
  EXPECT_FLOAT_EQ(curves[0], 2 + 2);
  EXPECT_NEAR(curves[2], 0.082, 1e-5);
  EXPECT_NEAR(curves[3], 6.02, 1e-4);
  Pose("move", 0.082f);
  EXPECT_NEAR(Bone()->x, 2 + 6.02, 1e-3);  // the setup x of 1 is doubled too
  Pose("move", 1);
  EXPECT_NEAR(Bone()->x, 2 + 80, 1e-4);
}

TEST_F(TimelineTest, ScaleTakesItsSignFromTheKeyMixingInAndFromTheBoneMixingOut) {
  ASSERT_NE(Load(R"({"flip": {"bones": {"b": {"scalex": [{"time": 0, "value": -1}]}}},
                     "far": {"bones": {"b": {"scalex": [{"time": 0, "value": -2}]}}}})"),
            nullptr);
  struct Case {
    const char* animation;
    float alpha;
    int direction;
    float scaleX;
  } cases[] = {
      {"flip", 0.1f, SP_MIX_DIRECTION_IN, -1}, {"flip", 0.9f, SP_MIX_DIRECTION_IN, -1},
      {"far", 0.5f, SP_MIX_DIRECTION_IN, -1.5f}, {"far", 0.5f, SP_MIX_DIRECTION_OUT, 1.5f},
      {"far", 1, SP_MIX_DIRECTION_OUT, -2},
  };
  for (const Case& c : cases) {
    Bone()->scaleX = 7;
    Pose(c.animation, 0, SP_MIX_BLEND_SETUP, c.alpha, c.direction);
    EXPECT_FLOAT_EQ(Bone()->scaleX, c.scaleX) << c.animation << " " << c.alpha << " " << c.direction;
  }
}

TEST_F(TimelineTest, ColourKeys) {
  ASSERT_NE(Load(R"({
    "rgb": {"slots": {"s0": {"rgb": [{"time": 0, "color": "204060ff"}]}}},
    "rgba": {"slots": {"s0": {"rgba": [{"time": 0, "color": "ff000000"}]}}},
    "two": {"slots": {"s0": {"rgba2": [{"time": 0, "light": "ff000080", "dark": "00ff00"}]}}}
  })"),
            nullptr);
  spSlot* slot = skeleton->slots[0];
  for (int blend : {SP_MIX_BLEND_SETUP, SP_MIX_BLEND_FIRST, SP_MIX_BLEND_REPLACE, SP_MIX_BLEND_ADD}) {
    for (float alpha : {1.0f, 0.5f}) {
      slot->color = {0, 0, 0, 0.3f};
      Pose("rgb", 0, blend, alpha);
      EXPECT_FLOAT_EQ(slot->color.a, 0.3f) << blend << " " << alpha;  // an RGB key leaves alpha alone
    }
  }
  // RGBA with add blends like replace.
  slot->color = {0, 1, 0, 1};
  Pose("rgba", 0, SP_MIX_BLEND_ADD, 0.5f);
  spColor added = slot->color;
  slot->color = {0, 1, 0, 1};
  Pose("rgba", 0, SP_MIX_BLEND_REPLACE, 0.5f);
  EXPECT_FLOAT_EQ(added.r, slot->color.r);
  EXPECT_FLOAT_EQ(added.g, slot->color.g);
  EXPECT_FLOAT_EQ(added.a, 0.5f);

  const float* frame = Find("two")->timelines->items[0]->frames->items;
  const float expected[] = {0, 1, 0, 0, 0.50196f, 0, 1, 0};
  for (int i = 0; i < 8; i++) EXPECT_NEAR(frame[i], expected[i], 1e-5) << i;
  Pose("two", 0);
  EXPECT_FLOAT_EQ(slot->darkColor->g, 1);
  EXPECT_NEAR(slot->color.a, 0.50196f, 1e-5);
}

TEST_F(TimelineTest, DeformKeysAndTheAttachmentTheyApplyTo) {
  ASSERT_NE(Load(R"({"bend": {"deform": {"default": {"s1": {"mesh": [
      {"time": 0, "offset": 4, "vertices": [3, 4], "curve": "stepped"}, {"time": 1}]}}}}})"),
            nullptr);
  auto* timeline = (spDeformTimeline*)Find("bend")->timelines->items[0];
  ASSERT_EQ(timeline->frameVertexCount, 8);
  const float setup[] = {0, 0, 10, 0, 10, 10, 0, 10};
  for (int i = 0; i < 8; i++) {
    EXPECT_FLOAT_EQ(timeline->frameVertices[0][i], setup[i] + (i == 4 ? 3 : i == 5 ? 4 : 0)) << i;
    EXPECT_FLOAT_EQ(timeline->frameVertices[1][i], setup[i]) << i;  // no "vertices": the setup
  }
  spSlot* slot = skeleton->slots[1];
  Pose("bend", 0.5f);
  ASSERT_EQ(slot->deformCount, 8);
  EXPECT_FLOAT_EQ(slot->deform[5], 14);

  // The slot showing another attachment: the timeline does nothing.
  slot->deformCount = 0;
  spSlot_setAttachment(slot, spSkin_getAttachment(skeleton->data->defaultSkin, 2, "other"));
  Pose("bend", 0.5f);
  EXPECT_EQ(slot->deformCount, 0);
}

TEST_F(TimelineTest, DrawOrderKeys) {
  ASSERT_NE(Load(R"({"order": {"drawOrder": [{"time": 0, "offsets": [{"slot": "s0", "offset": 2}]},
                                             {"time": 1}]}})"),
            nullptr);
  Pose("order", 0.5f);
  const int moved[] = {1, 2, 0, 3};
  for (int i = 0; i < 4; i++) EXPECT_EQ(skeleton->drawOrder[i]->data->index, moved[i]) << i;
  Pose("order", 1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(skeleton->drawOrder[i]->data->index, i) << i;
}

TEST_F(TimelineTest, EventsFireOnceEachAcrossTheLoop) {
  ASSERT_NE(Load(R"({
    "beat": {"events": [{"time": 0.05, "name": "e", "string": "own"}, {"time": 1, "name": "e"},
                        {"time": 1.95, "name": "e", "int": 7}, {"time": 1.95, "name": "a", "volume": 0.5},
                        {"time": 2, "name": "e"}]},
    "still": {"events": [{"time": 0, "name": "e"}]},
    "none": {}
  })"),
            nullptr);
  spAnimation* beat = Find("beat");
  EXPECT_FLOAT_EQ(beat->duration, 2);  // only events: the time of the last
  EXPECT_FLOAT_EQ(Find("none")->duration, 0);
  EXPECT_EQ(Find("none")->timelines->size, 0);

  spEventArray* fired = spEventArray_create(1);
  spAnimation_apply(beat, skeleton, 1.9f, 0.1f, 1, fired, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
  std::vector<float> times;
  for (int i = 0; i < fired->size; i++) times.push_back(fired->items[i]->time);
  EXPECT_EQ(times, (std::vector<float>{1.95f, 1.95f, 2, 0.05f}));
  ASSERT_EQ(fired->size, 4);
  EXPECT_EQ(fired->items[0]->intValue, 7);  // two at one time, in frame order
  EXPECT_STREQ(fired->items[1]->data->name, "a");
  EXPECT_FLOAT_EQ(fired->items[1]->volume, 0.5f);  // audio events read volume and balance
  EXPECT_STREQ(fired->items[2]->stringValue, "dflt");  // the event data's string when the key has none
  EXPECT_FLOAT_EQ(fired->items[2]->floatValue, 1.5f);
  EXPECT_STREQ(fired->items[3]->stringValue, "own");

  // A looping animation of duration 0 does not wrap: time 0.5 is past its only event.
  fired->size = 0;
  spAnimation_apply(Find("still"), skeleton, -1, 0.5f, 1, fired, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
  EXPECT_EQ(fired->size, 1);
  spEventArray_dispose(fired);
}

TEST_F(TimelineTest, ReaderFailuresNameTheirCause) {
  struct Case {
    const char* animations;
    const char* error;
  } cases[] = {
      {R"({"x": {"bones": {"b": {"Rotate": [{"time": 0}]}}}})", "Invalid timeline type for a bone: Rotate"},
      {R"({"x": {"slots": {"s0": {"color": [{"time": 0}]}}}})", "Invalid timeline type for a slot: color"},
      {R"({"x": {"slots": {"nope": {}}}})", "Slot not found: nope"},
      {R"({"x": {"bones": {"nope": {}}}})", "Bone not found: nope"},
      {R"({"x": {"ik": {"nope": []}}})", "IK constraint not found: nope"},
      {R"({"x": {"transform": {"nope": []}}})", "Transform constraint not found: nope"},
      {R"({"x": {"path": {"nope": {}}}})", "Path constraint not found: nope"},
      {R"({"x": {"deform": {"default": {"s1": {"nope": [{}]}}}}})", "Attachment not found: nope"},
      {R"({"x": {"events": [{"name": "nope"}]}})", "Event not found: nope"},
      {R"({"x": {"events": [{"name": 5}]}})", "Event not found: "},
      // Input without a defined outcome fails too, naming the animation and the timeline.
      {R"({"x": {"bones": {"b": {"rotate": [{"curve": [1, 2, 3]}, {"time": 1}]}}}})", "Curve too short: x: b rotate"},
      {R"({"x": {"slots": {"s0": {"alpha": []}}}})", "Empty slot timeline: x: s0 alpha"},
      {R"({"x": {"slots": {"s0": {"attachment": [{"time": 0}]}}}})", "Attachment key without a name: x: s0 attachment"},
      {R"({"x": {"slots": {"s1": {"rgb2": [{"time": 0}]}}}})", "Slot has no dark color: x: s1 rgb2"},
      {R"({"x": {"deform": {"nope": {}}}})", "Deform skin not found: x: nope"},
      {R"({"x": {"deform": {"default": {"s1": {"mesh": [{"offset": 7, "vertices": [1, 2]}]}}}}})",
       "Deform vertices out of range: x: mesh"},
      {R"({"x": {"drawOrder": [{"offsets": [{"slot": "s2"}, {"slot": "s1"}]}]}})",
       "Invalid draw order offset: x: drawOrder s1"},
      {R"({"x": {"drawOrder": [{"offsets": [{"slot": "s0"}, {"slot": "s0"}]}]}})",
       "Invalid draw order offset: x: drawOrder s0"},
      {R"({"x": {"drawOrder": [{"offsets": [{"slot": "s3", "offset": 1}]}]}})",
       "Invalid draw order offset: x: drawOrder s3"},
      {R"({"x": {"drawOrder": [{"offsets": [{"slot": "s0", "offset": 1}, {"slot": "s1"}]}]}})",
       "Invalid draw order offset: x: drawOrder s1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(Json(c.animations)), nullptr) << c.animations;
    EXPECT_EQ(Error(), c.error) << c.animations;
  }
  // A path timeline of another name is ignored; empty key lists of bones and constraints are
  // skipped; a colour that is not a string reads as missing.
  ASSERT_NE(Load(R"({"x": {"path": {"p": {"rotate": [{"time": 3}]}}, "bones": {"b": {"rotate": []}},
                       "ik": {"k": []}, "slots": {"s0": {"rgb": [{"color": 5}]}}}})"),
            nullptr);
  EXPECT_EQ(skeleton->data->animations[0]->timelines->size, 1);
}
