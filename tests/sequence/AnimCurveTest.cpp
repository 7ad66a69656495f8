// Animation curves: evaluation of the three interpolations from their sample caches, cache
// rebuilds driven by property writes through the accessor path, and the curve manager's slots.
#include <gtest/gtest.h>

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
