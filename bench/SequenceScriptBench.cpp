// Sequence objects from script: a keyframe's "frame" and a real payload's "value" read the way
// compiled code reads a member (the variable id, the prototype's property, its getter), and
// animcurve_channel_evaluate called the way compiled code calls a built-in, on a built cache.
#include <benchmark/benchmark.h>

#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/QZKQL.h"
#include "core/VariableAccess.h"
#include "core/VariableNames.h"
#include "run/DataFile.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/TrackKeys.h"
#include "support/CurveChannel.h"

namespace {

struct Objects {
  Keyframe* keyframe;
  CRealTrackKey* payload;
  CAnimCurveChannel* channel;
};

const Objects& TheObjects() {
  static const Objects objects = [] {
    MemoryManager::Init();
    LoadGameData(nullptr, 0);  // the global object and the collector's container
    InitSequenceFunctions();
    auto* store = new CKeyFrameStore(eTrackKey_Real);
    AddGlobalObject(store);
    auto* payload = static_cast<CRealTrackKey*>(NewTrackKey(eTrackKey_Real));
    payload->m_channel = 0;
    payload->m_value = 2.5f;
    KeyChannelMap* map = NewKeyChannelMap();
    map->Insert(0, payload);
    store->AddKeyframeCommon(12.0f, 1.0f, false, false, map);
    return Objects{store->GetKeyframe(0), payload, BenchCurveChannel()};
  }();
  return objects;
}

void ReadMember(benchmark::State& state, QZObjectBase* object, const char* name, double expected) {
  const int id = Code_Variable_FindAlloc_Slot_From_Name(object, name);
  RValue out;
  if (!Variable_GetValue_Direct(object, id, ARRAY_INDEX_NO_INDEX, &out, false, false) || out.val != expected)
    state.SkipWithError(name);
  for (auto _ : state) {
    Variable_GetValue_Direct(object, id, ARRAY_INDEX_NO_INDEX, &out, false, false);
    benchmark::DoNotOptimize(out.val);
  }
}

void BM_KeyframeFrameRead(benchmark::State& state) { ReadMember(state, TheObjects().keyframe, "frame", 12.0); }
BENCHMARK(BM_KeyframeFrameRead);

void BM_PayloadValueRead(benchmark::State& state) { ReadMember(state, TheObjects().payload, "value", 2.5); }
BENCHMARK(BM_PayloadValueRead);

void BM_AnimcurveChannelEvaluateBuiltin(benchmark::State& state) {
  const Objects& o = TheObjects();
  int index = -1;
  if (!Code_Function_Find("animcurve_channel_evaluate", &index)) {
    state.SkipWithError("animcurve_channel_evaluate");
    return;
  }
  QZRValue channel;
  channel.pObj = o.channel;
  channel.kind = VALUE_OBJECT;
  QZRValue x(0.0);
  QZRValue* args[2] = {&channel, &x};
  for (auto _ : state) {
    QZRValue result;
    QZKQL_CallLegacyFunction(nullptr, nullptr, result, 2, index, args);
    benchmark::DoNotOptimize(result.val);
    x.val += 0.0137;
    if (x.val > 1.0) x.val -= 1.0;
  }
  channel.kind = VALUE_UNDEFINED;  // not the value's to release
}
BENCHMARK(BM_AnimcurveChannelEvaluateBuiltin);

}  // namespace
