// The collector's script built-ins; see Function_GC.h.
#include "core/Function_GC.h"

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/Function.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/RValue.h"

void F_GCCollect(RValue&, CInstance*, CInstance*, int, RValue*) {
  // Only sets the two globals the collector reads, forcing one collection of the given generation;
  // no collection runs inside this call.
  g_fForceSingleGC = true;
  g_GenToCollect = 3;
}

void F_GCEnable(RValue&, CInstance*, CInstance*, int, RValue* args) { g_fDoGC = QZGetBool(args, 0); }

void F_GCIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
  FREE_RValue__Pre(&result);
  // The answer is a real, 1.0 or 0.0, not a bool-kind value.
  result.val = g_fDoGC ? 1.0 : 0.0;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

void F_GCGetStats(RValue& result, CInstance*, CInstance*, int, RValue*) {
  double perGeneration[GC_NUM_GENERATIONS] = {};
  // The scan stops once m_numUsed occupied slots have been counted, so an empty tail of the slot
  // table is not walked; objects whose m_gen is outside 0..GC_NUM_GENERATIONS-1 are counted
  // nowhere.
  int remaining = g_slotObjects.m_numUsed;
  for (int s = 0; s < g_slotObjects.m_capacity && remaining > 0; ++s) {
    QZObjectBase* obj = g_slotObjects.m_pItems[s];
    if (obj == nullptr) continue;
    --remaining;
    if (obj->m_gen >= 0 && obj->m_gen < GC_NUM_GENERATIONS) perGeneration[obj->m_gen] += 1.0;
  }

  QZObjectBase* stats = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  // The result must hold the new struct before JS_GenericObjectConstructor runs, because that call
  // sets up whatever the result points at.
  FREE_RValue__Pre(&result);
  result.pObj = stats;
  result.flags = 0;
  result.kind = VALUE_OBJECT;
  JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);

  // The three per-collection fields come from the last collected generation only when a collection
  // has finished and its index is in range; otherwise, for example when g_fDidGC is false, all
  // three read 0.
  bool finished = g_fDidGC && g_LastGenCollected >= 0 && g_LastGenCollected < GC_NUM_GENERATIONS;
  const CGCGeneration* last = finished ? &g_GCGens[g_LastGenCollected] : nullptr;
  stats->Add("objects_touched", last ? static_cast<double>(last->m_touched) : 0.0, 0);
  stats->Add("objects_collected", last ? static_cast<double>(last->m_collected) : 0.0, 0);
  stats->Add("traversal_time", last ? static_cast<double>(last->m_traversalTime) : 0.0, 0);
  // This is a relaxed atomic load, so it is a snapshot that is not ordered with the other fields
  // read here.
  stats->Add("collection_time", static_cast<double>(g_GCThreadExecutionTime.load(std::memory_order_relaxed)), 0);
  stats->Add("gc_frame", static_cast<double>(g_GCframe), 0);
  stats->Add("generation_collected", static_cast<double>(g_LastGenCollected), 0);
  stats->Add("num_generations", static_cast<double>(GC_NUM_GENERATIONS), 0);

  RValue counts;
  counts.pRefArray = ARRAY_RefAlloc();
  counts.flags = 0;
  counts.kind = VALUE_ARRAY;
  counts.pRefArray->Resize(GC_NUM_GENERATIONS);
  for (int g = 0; g < GC_NUM_GENERATIONS; ++g) counts.pRefArray->m_pArray[g].val = perGeneration[g];
  stats->Add("num_objects_in_generation", counts, 0);
  FREE_RValue(&counts);
}

void F_GCTargetFrameTime(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int64_t budget = QZGetInt64(args, 0);
  // Negative budgets are clamped, so -5 stores 0.
  g_GC_opt_targetframeexectime = budget < 0 ? 0 : budget;
}

void F_GCGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
  FREE_RValue__Pre(&result);
  // Returned as an int64 value, not a real.
  result.v64 = g_GC_opt_targetframeexectime;
  result.flags = 0;
  result.kind = VALUE_INT64;
}

void InitGCFunctions() {
  Function_Add("gc_collect", F_GCCollect, 0, false);
  Function_Add("gc_enable", F_GCEnable, 1, false);
  Function_Add("gc_is_enabled", F_GCIsEnabled, 0, false);
  Function_Add("gc_get_stats", F_GCGetStats, 0, false);
  Function_Add("gc_target_frame_time", F_GCTargetFrameTime, 1, false);
  Function_Add("gc_get_target_frame_time", F_GCGetTargetFrameTime, 1, false);
}
