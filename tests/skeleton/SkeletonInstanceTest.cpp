// Skeletal instances: the frame model that turns image_index into animation time (directions,
// wraps and jumps), the image index of a track, a repeated pose, animation events delivered to
// the instance being drawn with their event_data map, and a box asked of bounds without polygons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Function.h"
#include "core/RuntimeMode.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/EventDataMap.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Bone.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "support/InstanceFixture.h"
#include "support/SkeletalSpriteSupport.h"

namespace {

CInstance* g_instance = nullptr;  // the instance with the recording events

struct Seen {
  std::vector<int> events;
  std::vector<std::string> eventData;  // "name/track/integer/float/string" of each Other 59
  int eventData59 = -1;
};
Seen* g_seen = nullptr;

std::string Field(CDS_Map* map, const char* key) {
  RValue k;
  QZSetString(&k, key);
  MapStore* entry = map->Find(&k);
  FREE_RValue(&k);
  if (entry == nullptr) return "?";
  if (entry->m_value.kind == VALUE_REAL) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", entry->m_value.val);
    return text;
  }
  return QZGetString(&entry->m_value, 0);
}

void RecordOther(CInstance* instance, int subtype) {
  EXPECT_EQ(instance, g_instance);
  g_seen->events.push_back(subtype);
  if (subtype != 59) return;
  g_seen->eventData59 = g_Generic_EventData;
  CDS_Map* map = DS_GetMap(g_Generic_EventData);
  ASSERT_NE(map, nullptr);
  g_seen->eventData.push_back(Field(map, "name") + "/" + Field(map, "track") + "/" + Field(map, "integer") + "/" +
                              Field(map, "float") + "/" + Field(map, "string"));
}

void OnAnimationUpdate(CInstance* self, CInstance*) { RecordOther(self, ev_animation_update); }
void OnAnimationEvent(CInstance* self, CInstance*) { RecordOther(self, ev_animation_event); }

class SkeletalInstances : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    savedVesk = g_isVesk;
    g_isVesk = false;  // the rate is the room speed
    Run_Room->m_speed = 30;
    // An instance without a sprite whose animation events record what they see.
    const int object = AddObject("obj_listener");
    AddEvent(object, ev_other, ev_animation_update, OnAnimationUpdate);
    AddEvent(object, ev_other, ev_animation_event, OnAnimationEvent);
    Link();
    g_instance = Add(object);
    g_seen = &seen;
    payload = Payload(2, SkeletonJson(), SkeletonAtlas({"p.png"}), {});
    sprite.reset(CSkeletonSprite::FromPayload(payload.data(), payload.size()));
    ASSERT_TRUE(sprite->HasData()) << sprite->LoadError();
  }
  void TearDown() override {
    CSkeletonSprite::ms_drawInstance = nullptr;
    g_isVesk = savedVesk;
    g_seen = nullptr;
    g_instance = nullptr;
    InstanceFixture::TearDown();
  }

  static float TrackTime(const CSkeletonInstance& s) { return s.State()->tracks[0]->trackTime; }
  // Poses at a frame; the time track 0 moved by.
  static float Step(CSkeletonInstance& s, float frame, CInstance* instance = nullptr) {
    const float before = TrackTime(s);
    s.SetAnimationTransform(frame, 0, 0, 1, 1, 0, instance, nullptr);
    return TrackTime(s) - before;
  }

  Seen seen;
  datafile::Bytes payload;
  std::unique_ptr<CSkeletonSprite> sprite;
  bool savedVesk = false;
};

TEST_F(SkeletalInstances, FrameChangesBecomeTimeByDirection) {
  // "walk" is 1 s long: 30 frames at room speed 30.
  struct Case {
    const char* what;
    std::vector<float> before;  // frames posed first, from frame 0
    float to;
    float seconds;
    int direction;
  };
  const Case cases[] = {
      {"forward steps", {1}, 2, 1.0f / 30, 1},
      {"past the end going forwards", {28.5f, 29.5f}, 0.5f, 1.0f / 30, 0},
      {"past the end with no direction", {29.5f}, 0.5f, 1.0f / 30, 0},
      {"nearly a loop back going forwards", {0.5f}, 29.5f, 29.0f / 30, 0},
      {"past the start going backwards", {2.5f, 1.5f, 0.5f}, 29.5f, -1.0f / 30, 0},
      {"back one step after going forwards", {9, 10}, 9, 29.0f / 30, -1},
      {"then back again", {9, 10, 9}, 8, -1.0f / 30, -1},
      {"back one step with no direction", {25, 10}, 9, -1.0f / 30, -1},
      {"a jump of half the animation", {5}, 20, 15.0f / 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSkeletonInstance s(sprite.get());
    ASSERT_STREQ(s.GetAnimation(0), "walk");
    ASSERT_FLOAT_EQ(s.FrameCount(nullptr, 0), 30);
    for (float frame : c.before) Step(s, frame);
    EXPECT_NEAR(Step(s, c.to), c.seconds, 1e-5);
    EXPECT_EQ(s.m_lastDirection, c.direction);
  }
  CSkeletonInstance s(sprite.get());
  EXPECT_NEAR(Step(s, 1), 1.0f / 30, 1e-6);
  EXPECT_NEAR(Step(s, 2), 1.0f / 30, 1e-6);
}

TEST_F(SkeletalInstances, ImageIndexOfATrackWrapsIntoTheAnimation) {
  CSkeletonInstance s(sprite.get());
  EXPECT_FLOAT_EQ(s.SetImageIndex(0, 45), 0.5f);
  EXPECT_FLOAT_EQ(TrackTime(s), 0.5f);
  EXPECT_TRUE(s.m_timeDirty);
  EXPECT_FLOAT_EQ(s.ImageIndex(0), 15);
  // Bad tracks change nothing and answer the defaults.
  EXPECT_FLOAT_EQ(s.SetImageIndex(3, 7), 7);
  EXPECT_FLOAT_EQ(s.ImageIndex(-1), 0);
  EXPECT_FLOAT_EQ(s.FrameCount(nullptr, 5), 0);
  // A selected animation changes the frame count; an unknown one changes nothing.
  EXPECT_FALSE(s.SelectAnimation("nope"));
  EXPECT_STREQ(s.GetAnimation(0), "walk");
  s.SelectAnimation("idle");
  EXPECT_FLOAT_EQ(s.FrameCount(nullptr, 0), 60);
}

TEST_F(SkeletalInstances, ARepeatedPoseAppliesOnceButRaisesTheUpdateEachTime) {
  CSkeletonInstance s(sprite.get());
  s.SetAnimationTransform(3, 10, 20, 1, 1, 0, g_instance, nullptr);
  spBone* arm = spSkeleton_findBone(s.Skeleton(), "arm");
  ASSERT_NEAR(arm->x, 13, 1e-4);  // walk moves the arm from its setup x 10 by 30 in 1 s: 3 at frame 3
  arm->x = 99;
  s.SetAnimationTransform(3, 10, 20, 1, 1, 0, g_instance, nullptr);
  EXPECT_EQ(arm->x, 99);
  EXPECT_EQ(seen.events, (std::vector<int>{58, 58}));
  // A scale change poses again.
  s.SetAnimationTransform(3, 10, 20, 2, 1, 0, g_instance, nullptr);
  EXPECT_NEAR(arm->x, 13, 1e-4);
}

TEST_F(SkeletalInstances, AnimationEventsReachTheInstanceBeingDrawn) {
  CSkeletonInstance s(sprite.get());
  // Without an instance being drawn the key at 0.5 s is dropped.
  Step(s, 16);
  EXPECT_TRUE(seen.events.empty());

  CSkeletonInstance drawn(sprite.get());
  CSkeletonSprite::ms_drawInstance = g_instance;
  Step(drawn, 16);
  // The key has no string: the event data's is taken; its float is the event data's.
  EXPECT_EQ(seen.eventData, (std::vector<std::string>{"hit/0/7/1.5/dflt"}));
  EXPECT_EQ(seen.events, (std::vector<int>{59}));
  EXPECT_EQ(g_Generic_EventData, -1);
  EXPECT_EQ(DS_GetMap(seen.eventData59), nullptr);
}

TEST_F(SkeletalInstances, BoundsWithoutPolygonsGiveNoBoxAndLeaveThePoseAlone) {
  // Each skeleton has its box asked for at frame 10 while it is the instance being drawn. Only one
  // never posed whose slots show its bounding box is posed to measure it.
  struct Case {
    const char* what;
    void (*prepare)(CSkeletonInstance&);
    bool box;
  };
  const Case cases[] = {
      {"posed with the box hidden by its animation",
       [](CSkeletonInstance& s) {
         s.SelectAnimation("hide");
         s.SetAnimationTransform(0, 1, 1, 1, 1, 0, g_instance, nullptr);
       },
       false},
      {"never posed, its box slot emptied", [](CSkeletonInstance& s) { s.SetAttachment("hit", nullptr, false); },
       false},
      {"never posed, its box shown", [](CSkeletonInstance&) {}, true},
  };
  CSkeletonSprite::ms_drawInstance = g_instance;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSkeletonInstance s(sprite.get());
    c.prepare(s);
    seen.events.clear();
    const float imageIndex = s.ImageIndex(0), lastFrame = s.m_lastFrame, x = s.Skeleton()->x;
    tagQZRECT box{1, 2, 3, 4};
    ASSERT_EQ(s.ComputeBoundingBox(&box, 10, 50, 60, 1, 1, 0), c.box);
    if (c.box) {
      EXPECT_EQ(box.left, 45);  // the box of (-5, -5)-(5, 5) about (50, 60)
      EXPECT_EQ(box.bottom, 65);
      EXPECT_FLOAT_EQ(s.ImageIndex(0), 10);
      EXPECT_EQ(seen.events, (std::vector<int>{58}));
      continue;
    }
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.bottom, 4);
    EXPECT_EQ(s.ImageIndex(0), imageIndex);
    EXPECT_EQ(s.m_lastFrame, lastFrame);
    EXPECT_EQ(s.Skeleton()->x, x);
    EXPECT_TRUE(seen.events.empty());
  }
}

TEST_F(SkeletalInstances, ACopyKeepsAnimationAttachmentsMixesAndPose) {
  CSkeletonInstance source(sprite.get());
  source.SelectAnimation("idle");
  source.SetAnimationMix("idle", "walk", 0.25f);
  source.SetAttachment("empty", "red", false);
  source.m_drawCollision = true;
  source.SetAnimationTransform(12, 40, 50, 2, 1, 30, nullptr, nullptr);

  CSkeletonInstance copy(&source);
  EXPECT_STREQ(copy.GetAnimation(0), "idle");
  EXPECT_STREQ(copy.GetAttachment("empty"), "red");
  EXPECT_TRUE(copy.m_drawCollision);
  EXPECT_EQ(copy.m_lastFrame, 12);
  EXPECT_EQ(copy.Skeleton()->x, 40);
  EXPECT_EQ(copy.Skeleton()->y, 50);
  // The mix came along: selecting walk after idle mixes.
  copy.SetAnimationTransform(13, 40, 50, 2, 1, 30, nullptr, nullptr);
  EXPECT_TRUE(copy.SelectAnimation("walk"));
}

}  // namespace
