// Keyframe stores: ordered insertion, the covering-keyframe lookup with stretched keys and the
// end of the sequence, and the crossed-keyframe ranges under each play mode.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sequence/KeyframeStore.h"
#include "sequence/TrackKeys.h"

namespace {

struct Key {
  float frame, length;
  bool stretch;
};

CKeyFrameStore* Store(const std::vector<Key>& keys) {
  auto* store = new CKeyFrameStore(eTrackKey_Graphic);
  for (const Key& k : keys) EXPECT_TRUE(store->AddKeyframeCommon(k.frame, k.length, k.stretch, false, NewKeyChannelMap()));
  return store;
}

std::vector<float> Frames(const CKeyFrameStore* s) {
  std::vector<float> out;
  for (int i = 0; i < s->getKeyframeCount(); ++i) out.push_back(s->GetKeyframe(i)->m_key);
  return out;
}

TEST(KeyframeStore, AddingSortsAndRefusesADuplicateKey) {
  auto* s = new CKeyFrameStore(eTrackKey_Graphic);
  std::vector<int> capacities;
  for (float key : {10.0f, 30.0f, 20.0f}) {
    ASSERT_TRUE(s->AddKeyframeCommon(key, 1, false, false, NewKeyChannelMap()));
    capacities.push_back(s->m_capacity);
  }
  EXPECT_EQ(Frames(s), (std::vector<float>{10, 20, 30}));
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4}));
  const int stamp = s->m_changeIndex;
  KeyChannelMap* kept = NewKeyChannelMap();
  EXPECT_FALSE(s->AddKeyframeCommon(20, 5, false, false, kept));
  EXPECT_EQ(s->getKeyframeCount(), 3);
  EXPECT_EQ(s->m_changeIndex, stamp);
  FreeKeyChannelMap(kept);
  // A key that is not a number equals nothing, so it is added (at the end: nothing is above it).
  EXPECT_TRUE(s->AddKeyframeCommon(std::nanf(""), 1, false, false, NewKeyChannelMap()));
  EXPECT_EQ(s->getKeyframeCount(), 4);
}

TEST(KeyframeStore, KeyframeAtFrame) {
  struct Case {
    std::vector<Key> keys;
    float frame, length;
    int expected;
  };
  const std::vector<Key> twoKeys = {{0, 10, false}, {10, 10, false}};
  const std::vector<Key> stretched = {{5, 0, true}, {8, 0, true}, {20, 5, false}};
  const Case cases[] = {
      {twoKeys, 10, 20, 1},      {twoKeys, 20, 20, 1},  // the very end belongs to a key ending there
      {twoKeys, 25, 30, -1},     {twoKeys, 20, 30, -1}, {twoKeys, -1, 20, -1},
      {stretched, 10, 30, 1},    {stretched, 19.9f, 30, 1}, {stretched, 20, 30, 2},
      {stretched, 4, 30, -1},    {{{3, 0, true}}, 1000, 30, 0},  // a stretched last key has no end
      {twoKeys, std::nanf(""), 20, -1}, {{}, 0, 20, -1},
  };
  for (const Case& c : cases) {
    CKeyFrameStore* s = Store(c.keys);
    EXPECT_EQ(s->GetKeyframeIndexAtFrame(c.frame, c.length), c.expected) << c.frame << " of " << c.length;
  }
  CKeyFrameStore* s = Store(stretched);
  Keyframe* current = nullptr;
  Keyframe* next = nullptr;
  s->GetKeyFramesAround(19.9f, &current, &next);
  EXPECT_EQ(current, s->GetKeyframe(1));
  EXPECT_EQ(next, s->GetKeyframe(2));
  current = next = nullptr;
  s->GetKeyFramesAround(2, &current, &next);
  EXPECT_EQ(current, nullptr);
}

TEST(KeyframeStore, RangesCrossedUnderEachPlayMode) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    int mode;
    float stepScale, length, from, to, direction;
    bool inclusive, wrapped;
    bool answer;
    int firsts[2], lasts[2];
  };
  const std::vector<Key> tenTwenty = {{10, 1, false}, {20, 1, false}};
  const std::vector<Key> loop = {{2, 1, false}, {28, 1, false}};
  const std::vector<Key> pingPong = {{1, 0.25f, false}, {1.8f, 0.1f, false}};
  const Case cases[] = {
      {"forward, end exclusive", tenTwenty, 0, 1, 30, 10, 20, 1, false, false, true, {0, -1}, {0, -1}},
      {"forward to the length, inclusive", tenTwenty, 0, 1, 20, 10, 20, 1, true, false, true, {0, -1}, {1, -1}},
      {"backward, written as travelled", tenTwenty, 0, 1, 30, 20, 10, -1, false, false, true, {1, -1}, {0, -1}},
      {"nothing crossed", tenTwenty, 0, 1, 30, 12, 19, 1, false, false, false, {-1, -1}, {-1, -1}},
      {"loop wrapping forward", loop, 1, 1, 30, 27, 3, 1, true, true, true, {1, 0}, {1, 0}},
      {"loop from exactly the end", loop, 1, 1, 30, 30, 3, 1, true, true, true, {-1, 0}, {-1, 0}},
      {"ping-pong reflected at 0", pingPong, 2, 1, 30, 1.5f, 2.0f, 1, true, false, true, {0, 0}, {0, 1}},
      {"no such play mode", tenTwenty, 3, 1, 30, 10, 20, 1, false, false, false, {-1, -1}, {-1, -1}},
  };
  for (const Case& c : cases) {
    CKeyFrameStore* s = Store(c.keys);
    int firsts[2] = {7, 7}, lasts[2] = {7, 7};
    EXPECT_EQ(s->GetKeyframeIndexRanges(c.mode, c.stepScale, c.length, c.from, c.to, c.direction, firsts, lasts,
                                        c.inclusive, c.wrapped),
              c.answer)
        << c.what;
    EXPECT_EQ(firsts[0], c.firsts[0]) << c.what;
    EXPECT_EQ(firsts[1], c.firsts[1]) << c.what;
    EXPECT_EQ(lasts[0], c.lasts[0]) << c.what;
    EXPECT_EQ(lasts[1], c.lasts[1]) << c.what;
  }
  // Heads that are not numbers or far outside the sequence find nothing and never index outside.
  CKeyFrameStore* s = Store(tenTwenty);
  int firsts[2], lasts[2];
  for (float head : {std::nanf(""), 1e30f, -1e30f}) {
    s->GetKeyframeIndexRanges(1, 1, 30, head, 5, 1, firsts, lasts, true, false);
    for (int v : {firsts[0], firsts[1], lasts[0], lasts[1]}) EXPECT_TRUE(v >= -1 && v < 2);
  }
}

}  // namespace
