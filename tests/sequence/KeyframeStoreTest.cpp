// Keyframe stores: ordered insertion, the covering-keyframe lookup with stretched keys and the
// end of the sequence, and the crossed-keyframe ranges under each play mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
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
  EXPECT_TRUE(s->AddKeyframeCommon(40, 1, false, false, NewKeyChannelMap()));
  EXPECT_EQ(s->GetKeyframe(4)->m_key, 40);
}

// Keys moved after they were added put the store out of order: adding then still refuses a key
// held anywhere and inserts before the first key above it.
TEST(KeyframeStore, AddingAfterAKeyMoved) {
  CKeyFrameStore* s = Store({{10, 1, false}, {20, 1, false}, {30, 1, false}});
  s->GetKeyframe(0)->SetKey(40);
  KeyChannelMap* kept = NewKeyChannelMap();
  EXPECT_FALSE(s->AddKeyframeCommon(40, 1, false, false, kept));
  FreeKeyChannelMap(kept);
  EXPECT_TRUE(s->AddKeyframeCommon(35, 1, false, false, NewKeyChannelMap()));
  EXPECT_EQ(Frames(s), (std::vector<float>{35, 40, 20, 30}));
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

// The lookups read each keyframe's timing from arrays of the store's own: a change made after a
// lookup, to a keyframe the store shares with another or to the store's list, is seen by the next.
TEST(KeyframeStore, LookupsFollowTimingChangesAfterAFirstLookup) {
  CKeyFrameStore* s = Store({{0, 5, false}, {10, 5, false}, {20, 5, false}});
  auto* other = new CKeyFrameStore(eTrackKey_Graphic);
  Keyframe* shared[] = {s->GetKeyframe(1)};
  other->SetKeyframes(shared, 1);
  int firsts[2], lasts[2];
  EXPECT_EQ(s->GetKeyframeIndexAtFrame(16, 30), -1);
  EXPECT_EQ(other->GetKeyframeIndexAtFrame(16, 30), -1);
  s->GetKeyframe(1)->SetLength(8);
  EXPECT_EQ(s->GetKeyframeIndexAtFrame(16, 30), 1);
  EXPECT_EQ(other->GetKeyframeIndexAtFrame(16, 30), 0);
  s->GetKeyframe(1)->SetLength(1);
  s->GetKeyframe(1)->SetStretch(true);  // now runs to the next key
  EXPECT_EQ(s->GetKeyframeIndexAtFrame(19, 30), 1);
  s->GetKeyframe(2)->SetKey(25);
  EXPECT_EQ(s->GetKeyframeIndexAtFrame(24, 30), 1);
  EXPECT_TRUE(s->GetKeyframeIndexRanges(0, 1, 30, 21, 26, 1, firsts, lasts, false, false));
  EXPECT_EQ(firsts[0], 2);  // crossing a span counts its key and length, stretched or not
  EXPECT_EQ(lasts[0], 2);
  ASSERT_TRUE(s->AddKeyframeCommon(22, 1, false, false, NewKeyChannelMap()));
  EXPECT_EQ(s->GetKeyframeIndexAtFrame(22.5f, 30), 2);
  EXPECT_EQ(s->GetKeyframeIndexAtFrame(12, 30), 1);
  Keyframe* fewer[] = {s->GetKeyframe(0), s->GetKeyframe(3)};
  s->SetKeyframes(fewer, 2);
  EXPECT_EQ(s->GetKeyframeIndexAtFrame(12, 30), -1);
  EXPECT_EQ(s->GetKeyframeIndexAtFrame(27, 30), 1);
}

// The lookups as plain bisections over the keyframe objects, probe for probe, stopping at the
// first covering probe.
int ReferenceKeyframeAtFrame(const CKeyFrameStore* s, float frame, float length) {
  const int n = s->getKeyframeCount();
  if (n == 0) return -1;
  auto covers = [&](int i) { return s->GetKeyframe(i)->m_key <= frame && frame < s->SpanEnd(i); };
  int lo = 0, hi = n, mid = n / 2;
  while (mid != lo) {
    if (covers(mid)) return mid;
    if (s->GetKeyframe(mid)->m_key > frame)
      hi = mid;
    else
      lo = mid;
    mid = (lo + hi) / 2;
  }
  if (covers(lo)) return lo;
  return frame == length && lo == n - 1 && s->SpanEnd(lo) == length ? lo : -1;
}

// The last probe of a bisection not past the bound (0 when every probe is).
template <class Past>
int ReferenceBisect(const CKeyFrameStore* s, Past past) {
  int lo = 0, hi = s->getKeyframeCount(), mid = hi / 2;
  while (mid != lo) {
    if (past(s->GetKeyframe(mid)->m_key))
      hi = mid;
    else
      lo = mid;
    mid = (lo + hi) / 2;
  }
  return lo;
}

bool ReferenceRange(const CKeyFrameStore* s, float from, float to, int& first, int& last, float direction,
                    bool inclusive, float length) {
  const int n = s->getKeyframeCount();
  if (n == 0) return false;
  const float lo = from < to ? from : to, hi = from < to ? to : from;
  const float firstKey = s->GetKeyframe(0)->m_key;
  const bool endInclusive = direction > 0 ? hi == length && inclusive : true;
  const bool touchCounts = direction > 0 ? true : lo == 0 && inclusive;
  if (direction > 0 ? (endInclusive ? firstKey > hi : firstKey >= hi) : firstKey > hi) return false;
  auto end = [&](int i) { return s->GetKeyframe(i)->m_key + s->GetKeyframe(i)->m_length; };
  if (!s->GetKeyframe(n - 1)->m_stretch && (lo > end(n - 1) || (end(n - 1) == lo && !touchCounts))) return false;
  int start = ReferenceBisect(s, [lo](float key) { return key > lo; });
  if (lo > end(start) || (end(start) == lo && !touchCounts)) ++start;
  const int stop = endInclusive ? ReferenceBisect(s, [hi](float key) { return key > hi; })
                                : ReferenceBisect(s, [hi](float key) { return key >= hi; });
  if (stop < start) return false;
  first = from > to ? stop : start;
  last = from > to ? start : stop;
  return true;
}

// Stores in order or not, with overlapping, touching and stretched spans, searched by heads that
// creep, jump both ways, sit on keys and are not numbers: the lookups agree with the plain
// bisections above on every answer.
TEST(KeyframeStore, LookupsAgreeWithPlainBisection) {
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const float lengths[] = {0, 0.5f, 1, 2, 3, 40};
  for (int round = 0; round < 60; ++round) {
    const int count = std::vector<int>{0, 1, 2, 3, 7, 50, 300}[static_cast<size_t>(round % 7)];
    const float sequenceLength = static_cast<float>(count * 3 + 2);
    CKeyFrameStore* s = new CKeyFrameStore(eTrackKey_Graphic);
    for (int i = 0; i < count; ++i) {
      KeyChannelMap* channels = NewKeyChannelMap();
      // A key already held is refused and its map stays the caller's.
      if (!s->AddKeyframeCommon(static_cast<float>(pick(count * 3 + 1)), lengths[pick(6)], pick(5) == 0, false, channels))
        FreeKeyChannelMap(channels);
    }
    if (round % 3 == 2) {  // the same keyframes, put out of order
      std::vector<Keyframe*> shuffled(s->m_pKeyframes, s->m_pKeyframes + s->getKeyframeCount());
      std::shuffle(shuffled.begin(), shuffled.end(), random);
      s->SetKeyframes(shuffled.data(), static_cast<int>(shuffled.size()));
    }
    float head = 0;
    for (int step = 0; step < 400; ++step) {
      const int how = pick(6);
      const float previous = head;
      if (how == 0) head = static_cast<float>(pick(count * 3 + 3)) - 1;  // on a key, a jump
      else if (how == 1) head = std::nanf("");
      else if (how == 2) head = (pick(2) == 0 ? 0.0f : sequenceLength);
      else head = (std::isnan(head) ? 0 : head) + static_cast<float>(pick(41) - 20) * 0.25f;
      ASSERT_EQ(s->GetKeyframeIndexAtFrame(head, sequenceLength), ReferenceKeyframeAtFrame(s, head, sequenceLength))
          << "round " << round << " head " << head;
      const float direction = pick(2) == 0 ? 1.0f : -1.0f;
      const bool inclusive = pick(2) == 0;
      int first = -7, last = -7, refFirst = -7, refLast = -7;
      const bool any = s->GetKeyframeIndexRange(previous, head, first, last, direction, inclusive, sequenceLength);
      ASSERT_EQ(any, ReferenceRange(s, previous, head, refFirst, refLast, direction, inclusive, sequenceLength))
          << "round " << round << " from " << previous << " to " << head;
      ASSERT_EQ(first, refFirst) << "round " << round << " from " << previous << " to " << head;
      ASSERT_EQ(last, refLast) << "round " << round << " from " << previous << " to " << head;
    }
  }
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
