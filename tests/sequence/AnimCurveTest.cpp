// Animation curves: evaluation of the three interpolations from their sample caches, cache
// rebuilds driven by property writes through the accessor path, and the curve manager's slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "sequence/AnimCurve.h"
#include "sequence/SequenceManager.h"
#include "support/ConsoleCapture.h"

namespace {

struct Pt {
  float x, value;
};

CAnimCurveChannel* Channel(int type, int iterations, const std::vector<Pt>& points) {
  auto* c = new CAnimCurveChannel();
  c->m_curveType = type;
  c->m_iterations = iterations;
  std::vector<CCurvePoint*> made;
  for (const Pt& p : points) {
    made.push_back(new CCurvePoint());
    made.back()->m_x = p.x;
    made.back()->m_value = p.value;
  }
  c->SetPoints(made.data(), static_cast<int>(made.size()));
  return c;
}

// Writes a property through the accessor its shared prototype holds, as member assignment does.
void SetProperty(QZObjectBase* obj, const char* name, double value) {
  RValue* cell = obj->m_pPrototype->FindValue(name);
  ASSERT_NE(cell, nullptr) << name;
  RValue v{};
  Result_Real(v, value);
  SET_RValue_Property(cell, &v, obj, ARRAY_INDEX_NO_INDEX);
}

TEST(AnimCurve, LinearEvaluationClampsXAndExtrapolatesTheEndSegments) {
  struct Case {
    std::vector<Pt> points;
    float x, expected;
  };
  const Case cases[] = {
      {{{0, 0}, {1, 10}}, 0.5f, 5},      {{{0, 0}, {1, 10}}, -3, 0},       {{{0, 0}, {1, 10}}, 2, 10},
      {{{0.25f, 1}, {0.75f, 3}}, 0, 0},  {{{0.25f, 1}, {0.75f, 3}}, 1, 4},
      {{{0.5f, 7}}, 0.9f, 7},  // one sample: its value
      {{}, 0.5f, 0},          // none: 0
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Channel(0, 16, c.points)->Evaluate(c.x), c.expected) << c.x;
}

// Evaluation as a plain bisection of the cache, probe for probe.
float ReferenceEvaluate(CAnimCurveChannel* c, float x) {
  int count = 0;
  const CachedCurvePoint* p = c->GetCachedPoints(count);
  if (count == 0) return 0.0f;
  if (count == 1) return p[0].value;
  if (!(x >= 0.0f)) x = 0.0f;
  if (x > 1.0f) x = 1.0f;
  int lo = 0, hi = count - 1, mid = hi / 2;
  while (mid != lo) {
    if (p[mid].x > x)
      hi = mid;
    else
      lo = mid;
    mid = (lo + hi) / 2;
  }
  if (p[lo].x == p[lo + 1].x) return p[lo].value;
  return p[lo].value + (p[lo + 1].value - p[lo].value) * (x - p[lo].x) / (p[lo + 1].x - p[lo].x);
}

// Caches in order and not (points given out of order, repeated x, Bezier handles that fold the
// curve back), evaluated at x that creeps, jumps and leaves [0, 1]: the same bits as the plain
// bisection above.
TEST(AnimCurve, EvaluationAgreesWithPlainBisection) {
  std::mt19937 random(11);
  auto unit = [&] { return static_cast<float>(random() % 1001) / 1000.0f; };
  for (int round = 0; round < 90; ++round) {
    const int type = round % 3;
    std::vector<Pt> points(static_cast<size_t>(2 + round % 5));
    for (size_t i = 0; i < points.size(); ++i) points[i] = {unit(), unit() * 10 - 5};
    if (round % 2 == 0) std::sort(points.begin(), points.end(), [](Pt a, Pt b) { return a.x < b.x; });
    if (round % 4 == 1) points[1].x = points[0].x;
    CAnimCurveChannel* c = Channel(type, 1 + round % 7, points);
    if (type == 2)
      for (int i = 0; i < c->m_numPoints; ++i) {
        c->m_pPoints[i]->m_inDX = unit() - 0.5f;
        c->m_pPoints[i]->m_outDX = (unit() - 0.5f) * 2;
      }
    float x = 0;
    for (int step = 0; step < 300; ++step) {
      const int how = static_cast<int>(random() % 5);
      x = how == 0 ? unit() * 1.4f - 0.2f : how == 1 ? std::nanf("") : (std::isnan(x) ? 0 : x) + (unit() - 0.5f) * 0.1f;
      const float got = c->Evaluate(x), expected = ReferenceEvaluate(c, x);
      ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "round " << round << " x " << x << ": " << got
                                                              << " against " << expected;
    }
  }
}

TEST(AnimCurve, SampledCurvesCacheIterationsPerSegment) {
  CAnimCurveChannel* catmull = Channel(1, 16, {{0, 0}, {0.5f, 10}, {1, 2}});
  int count = 0;
  const CachedCurvePoint* cached = catmull->GetCachedPoints(count);
  ASSERT_EQ(count, 33);
  EXPECT_NEAR(cached[0].x, 0.0f, 1e-5f);
  EXPECT_NEAR(cached[0].value, 0.0f, 1e-4f);
  EXPECT_EQ(cached[32].x, 1.0f);
  EXPECT_EQ(cached[32].value, 2.0f);
  for (int i = 1; i < 16; ++i) {
    EXPECT_GE(cached[i].x, cached[i - 1].x);
    EXPECT_LE(cached[i].x, 0.5f);
  }

  CAnimCurveChannel* bezier = Channel(2, 16, {{0, 0}, {1, 4}});
  cached = bezier->GetCachedPoints(count);
  ASSERT_EQ(count, 33);
  for (int i = 0; i < count; ++i) EXPECT_NEAR(cached[i].value, 4 * cached[i].x, 1e-5f) << i;

  // Too few points for either: one line on the debug console, an empty cache, and 0.
  ConsoleCapture console;
  EXPECT_EQ(Channel(1, 16, {{0, 1}})->Evaluate(0.5f), 0.0f);
  EXPECT_EQ(console.Count("a minimum of 2 points is required"), 1);
}

TEST(AnimCurve, PropertyWritesRebuildTheCache) {
  CAnimCurveChannel* c = Channel(2, 16, {{0, 0}, {1, 4}});
  int count = 0;
  c->GetCachedPoints(count);
  ASSERT_EQ(count, 33);
  SetProperty(c, "iterations", 4);
  c->GetCachedPoints(count);
  EXPECT_EQ(count, 9);

  CAnimCurveChannel* linear = Channel(0, 16, {{0, 0}, {1, 10}});
  EXPECT_FLOAT_EQ(linear->Evaluate(0.5f), 5);
  SetProperty(linear->m_pPoints[1], "value", 20);
  EXPECT_FLOAT_EQ(linear->Evaluate(0.5f), 10);
  // Nothing changed since: the channel is not dirty relative to its own stamp.
  EXPECT_FALSE(linear->NeedsRegen());
}

TEST(AnimCurve, ManagerSlotsAndNames) {
  FINALIZE_Sequence_Main();
  CAnimCurve* a = g_AnimCurveManager.GetNewCurve();
  CAnimCurve* b = g_AnimCurveManager.GetNewCurve();
  CAnimCurve* c = g_AnimCurveManager.GetNewCurve();
  EXPECT_EQ(g_AnimCurveManager.m_tableLength, 4);
  a->SetName("other");
  b->SetName("shared");
  c->SetName("shared");
  EXPECT_EQ(AnimCurve_Find("shared"), 1);
  EXPECT_EQ(AnimCurve_Find("missing"), -1);
  g_AnimCurveManager.FreeCurve(b);
  EXPECT_FALSE(AnimCurve_Exists(1));
  EXPECT_EQ(AnimCurve_Find("shared"), 2);
  g_AnimCurveManager.FreeCurve(b);  // no longer in a slot: nothing happens
  EXPECT_EQ(g_AnimCurveManager.m_numCurves, 2);
  EXPECT_EQ(g_AnimCurveManager.GetNewCurve()->m_id, 1);
  FINALIZE_Sequence_Main();
}

}  // namespace
