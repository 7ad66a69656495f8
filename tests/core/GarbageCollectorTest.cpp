// The collector: young collections with the write barrier's root sets, incremental marking with
// objects made and stored while it runs (long arrays scanned in chunks), the incremental sweep
// and compaction and complete requests that arrive during them, dispose methods, weak
// references, promotion and compaction, the scheduler's drivers, release on both threads and the collector thread's
// deferred records, the global container and the gc_ built-ins; the slot table's order of reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include <vector>

#include "GCTestUtil.h"
#include "core/Function_Array.h"
#include "core/Function_GC.h"
#include "core/Function_Type.h"

using namespace gctest;

namespace {

int g_disposeCalls = 0;
QZObjectBase* g_disposeSelf = nullptr;

void CountDispose(RValue&, CInstance* self, CInstance*, int, RValue*) {
  ++g_disposeCalls;
  g_disposeSelf = reinterpret_cast<QZObjectBase*>(self);
}

double Member(QZObjectBase* obj, const char* name) {
  RValue* cell = obj->FindValue(name);
  return cell != nullptr ? cell->val : -1.0;
}

RValue Call(TRoutine routine, RValue* args = nullptr, int argc = 0) {
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  routine(result, nullptr, nullptr, argc, args);
  return result;
}

}  // namespace

TEST_F(CollectorTest, YoungObjectStoredOnlyIntoAnOlderOneSurvivesAGenerationZeroCollection) {
  g_NewObjGCgen = 2;
  QZObjectBase* old = NewStruct();
  g_NewObjGCgen = 0;
  Store(m_root, "old", old);
  QZObjectBase* young = NewStruct();
  QZObjectBase* garbage = NewStruct();
  Store(old, "child", young);
  EXPECT_TRUE(g_GCGens[0].IsRoot(young));
  EXPECT_TRUE(g_GCGens[1].IsRoot(old));
  CWeakRef* toYoung = StoreWeakRef(m_root, "w1", young);
  CWeakRef* toGarbage = StoreWeakRef(m_root, "w2", garbage);

  CollectNow(0);
  EXPECT_TRUE(IsLive(young));
  RValue ref = ReadRef(toYoung);
  EXPECT_EQ(RValue_Kind(&ref), VALUE_OBJECT);
  EXPECT_EQ(ref.pObj, young);
  // The weak reference to the collected object now reads undefined.
  ref = ReadRef(toGarbage);
  EXPECT_EQ(RValue_Kind(&ref), VALUE_UNDEFINED);
  EXPECT_EQ(toGarbage->m_pTarget, nullptr);
}

TEST_F(CollectorTest, IncrementalMarkingKeepsObjectsMadeOrStoredWhileItRuns) {
  // A chain long enough that a zero budget stops marking part-way.
  QZObjectBase* head = NewStruct();
  Store(m_root, "head", head);
  QZObjectBase* link = head;
  for (int i = 0; i < 300; ++i) {
    QZObjectBase* next = NewStruct();
    Store(link, "next", next);
    link = next;
  }
  QZObjectBase* late = NewStruct();  // unreachable when marking starts
  QZObjectBase* garbage = NewStruct();
  CWeakRef* toLate = StoreWeakRef(m_root, "w1", late);
  CWeakRef* toGarbage = StoreWeakRef(m_root, "w2", garbage);

  g_GC_opt_targetframeexectime = 0;
  g_GCminrefstotest = 0;
  g_GClastnumslotobjects = -1;
  g_GenToCollect = 0;
  DoGenerationalGC(-1);
  ASSERT_EQ(g_GCstate, 1) << "marking finished within a zero budget";
  EXPECT_FALSE(g_fDidGC);

  // Made during marking: never inside the collected range.
  QZObjectBase* fresh = NewStruct();
  EXPECT_TRUE(fresh->m_slot < g_GCrangestart || fresh->m_slot >= g_GCrangeend);
  // Stored into an already marked object: the barrier queues it.
  ASSERT_GE(head->m_markCounter, QZObjectBase::ms_currentCounter);
  Store(head, "late", late);

  g_GC_opt_targetframeexectime = 100;
  for (int i = 0; i < 1000 && g_GCstate != 0; ++i) DoGenerationalGC(-1);
  ASSERT_EQ(g_GCstate, 0);
  if (g_pGCThread != nullptr) {
    WaitForGCThread();
    ResetObjectGCList();
  }
  EXPECT_TRUE(IsLive(fresh));
  EXPECT_TRUE(IsLive(late));
  EXPECT_EQ(toLate->m_pTarget, late);
  EXPECT_TRUE(IsLive(link));
  EXPECT_EQ(toGarbage->m_pTarget, nullptr);
  // fresh was never stored anywhere: the next collection releases it.
  CWeakRef* toFresh = StoreWeakRef(m_root, "w3", fresh);
  CollectNow(0);
  EXPECT_EQ(toFresh->m_pTarget, nullptr);
}

namespace {

// No time and no minimum of work for incremental calls: each does as little as it can.
void NoBudget() {
  g_GC_opt_targetframeexectime = 0;
  g_GCmaxpausetime = 0;
  g_GCminrefstotest = 0;
  g_GCminprogressmul = 0;
}

// Incremental calls of the scheduled generation, with no budget, until the collector reaches the
// given state (or goes idle); false when it never did.
bool StepUntil(int state) {
  NoBudget();
  for (int i = 0; i < 100000; ++i) {
    if (g_GCstate == state) return true;
    DoGenerationalGC(-1);
    if (g_GCstate == GC_STATE_IDLE) return state == GC_STATE_IDLE;
  }
  return false;
}

// array[index] = obj, through the write barrier (the array is the holder).
void StoreElement(RefDynamicArrayOfRValue* array, int index, QZObjectBase* obj) {
  RValue v = ObjectValue(obj);
  GCContextScope scope(array);
  COPY_RValue(&array->m_pArray[index], &v);
}

// Lets the collector thread finish its batch.
void FinishThread() {
  if (g_pGCThread == nullptr) return;
  WaitForGCThread();
  ResetObjectGCList();
}

// A weak reference to target, kept alive as holder[index].
CWeakRef* HeldWeakRef(RefDynamicArrayOfRValue* holder, int index, QZObjectBase* target) {
  CWeakRef* weak = new CWeakRef();
  weak->SetReference(target);
  target->AddWeakReference(weak);
  StoreElement(holder, index, weak);
  return weak;
}

// Every slot's object names its slot, every generation copy matches.
void ExpectSlotTableConsistent() {
  for (int s = 0; s < g_slotObjects.m_capacity; ++s) {
    QZObjectBase* obj = g_slotObjects.m_pItems[s];
    if (obj == nullptr) continue;
    ASSERT_EQ(obj->m_slot, s);
    ASSERT_EQ(g_slotObjects.m_pGens[s], obj->m_gen);
  }
}

}  // namespace

TEST_F(CollectorTest, LongArrayScannedInChunksKeepsWhatIsStoredOrMovedWhileItsScanRuns) {
  const int length = 3 * ARRAY_MARK_CHUNK;
  RefDynamicArrayOfRValue* big = StoreNewArray(m_root, "big", length, nullptr);
  for (int i = 0; i < length; ++i) StoreElement(big, i, NewStruct());
  QZObjectBase* tail = NewStruct();  // held only by the unscanned end of the array
  StoreElement(big, length - 10, tail);
  QZObjectBase* late = NewStruct();  // unreachable when marking starts
  QZObjectBase* garbage = NewStruct();
  CWeakRef* toTail = StoreWeakRef(m_root, "w1", tail);
  CWeakRef* toLate = StoreWeakRef(m_root, "w2", late);
  CWeakRef* toGarbage = StoreWeakRef(m_root, "w3", garbage);

  g_GenToCollect = 0;
  NoBudget();
  DoGenerationalGC(-1);
  ASSERT_EQ(g_GCstate, GC_STATE_MARKING);
  const uint32_t counter = QZObjectBase::ms_currentCounter;
  for (int i = 0; i < 1000 && (big->m_arrayFlags & ARRAY_FLAG_GC_SCANNING) == 0; ++i) DoGenerationalGC(-1);
  ASSERT_EQ(g_GCstate, GC_STATE_MARKING);
  ASSERT_EQ(QZObjectBase::ms_currentCounter, counter) << "the first collection ended before the array's scan";
  ASSERT_NE(big->m_arrayFlags & ARRAY_FLAG_GC_SCANNING, 0) << "the array was scanned in one step";
  ASSERT_GE(big->m_markCounter, QZObjectBase::ms_currentCounter);

  // A store into the scanned part, then a delete that moves the unscanned tail into it.
  StoreElement(big, 1, late);
  RValue args[3];
  args[0].pRefArray = big;
  args[0].flags = 0;
  args[0].kind = VALUE_ARRAY;
  args[1].val = 2;
  args[1].flags = 0;
  args[1].kind = VALUE_REAL;
  args[2].val = length - ARRAY_MARK_CHUNK;
  args[2].flags = 0;
  args[2].kind = VALUE_REAL;
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  F_ArrayDelete(result, nullptr, nullptr, 3, args);
  ASSERT_EQ(big->m_length, ARRAY_MARK_CHUNK);
  ASSERT_EQ(big->m_pArray[ARRAY_MARK_CHUNK - 10].pObj, tail);

  ASSERT_TRUE(StepUntil(GC_STATE_IDLE));
  FinishThread();
  EXPECT_TRUE(IsLive(tail));
  EXPECT_TRUE(IsLive(late));
  EXPECT_EQ(toTail->m_pTarget, tail);
  EXPECT_EQ(toLate->m_pTarget, late);
  EXPECT_EQ(toGarbage->m_pTarget, nullptr);
  EXPECT_EQ(big->m_arrayFlags & ARRAY_FLAG_GC_SCANNING, 0);
}

// Structs without variables are marked where their holder finds them, without a turn on the work
// list: each still counts once as touched, one whose prototype is reachable only through it keeps
// that prototype, and one already marked by an incremental collection keeps what is stored into
// it before the collection ends.
TEST_F(CollectorTest, StructsWithoutVariablesAreMarkedWhereTheirHolderFindsThem) {
  CollectNow(4);
  const int touchedBefore = g_objectstouched;
  const int length = 2 * ARRAY_MARK_CHUNK;
  RefDynamicArrayOfRValue* held = StoreNewArray(m_root, "held", length, nullptr);
  std::vector<QZObjectBase*> empty;
  for (int i = 0; i < length; ++i) {
    empty.push_back(NewStruct());
    StoreElement(held, i, empty.back());
  }
  QZObjectBase* prototype = NewStruct();
  empty[5]->m_pPrototype = prototype;
  DeterminePotentialRoot(empty[5], prototype);

  CollectNow(4);
  EXPECT_EQ(g_objectstouched - touchedBefore, length + 2) << "the array, its structs and the prototype, once each";
  EXPECT_TRUE(IsLive(prototype));
  for (QZObjectBase* obj : empty) ASSERT_TRUE(IsLive(obj));

  QZObjectBase* late = NewStruct();  // unreachable when marking starts
  g_GenToCollect = 4;
  NoBudget();
  for (int i = 0; i < 1000 && (held->m_arrayFlags & ARRAY_FLAG_GC_SCANNING) == 0; ++i) DoGenerationalGC(-1);
  ASSERT_EQ(g_GCstate, GC_STATE_MARKING);
  ASSERT_NE(held->m_arrayFlags & ARRAY_FLAG_GC_SCANNING, 0) << "the array was scanned in one step";
  ASSERT_GE(empty[1]->m_markCounter, QZObjectBase::ms_currentCounter) << "the first chunk's structs are marked";
  Store(empty[1], "late", late);
  ASSERT_TRUE(StepUntil(GC_STATE_IDLE));
  FinishThread();
  EXPECT_TRUE(IsLive(late));
  EXPECT_TRUE(IsLive(prototype));
}

TEST_F(CollectorTest, IncrementalSweepReleasesExactlyTheUnreachableAndHidesThemFromWeakReferences) {
  QZObjectBase* keep = NewStruct();
  Store(m_root, "keep", keep);
  CWeakRef* toKeep = StoreWeakRef(m_root, "w", keep);
  const int dead = 2000;
  std::vector<CWeakRef*> toDead;
  RefDynamicArrayOfRValue* weaks = StoreNewArray(m_root, "weaks", dead, nullptr);
  for (int i = 0; i < dead; ++i) {
    QZObjectBase* obj = NewStruct();
    StoreNewArray(obj, "data", 2, "text");  // dies with it
    toDead.push_back(HeldWeakRef(weaks, i, obj));
  }

  g_GenToCollect = 0;
  ASSERT_TRUE(StepUntil(GC_STATE_SWEEPING));
  // Found dead, not released yet: gone for scripts, still in the slot table.
  CWeakRef* pending = nullptr;
  for (CWeakRef* weak : toDead)
    if (weak->m_pTarget != nullptr && IsLive(weak->m_pTarget)) pending = weak;
  ASSERT_NE(pending, nullptr) << "the sweep released everything in one call";
  EXPECT_TRUE(GC_IsPendingRelease(pending->m_pTarget));
  RValue gone = ReadRef(pending);
  EXPECT_EQ(RValue_Kind(&gone), VALUE_UNDEFINED);
  RValue arg = ObjectValue(pending);
  RValue alive;
  alive.v64 = 0;
  alive.flags = 0;
  alive.kind = VALUE_UNDEFINED;
  F_WeakRefAlive(alive, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(alive.val, 0.0);
  RValue ref = ReadRef(toKeep);
  EXPECT_EQ(ref.pObj, keep);

  // Objects made and stored between sweep calls survive it. They stay out of the part of the range
  // still to be swept, and may take the slots already released behind the sweep.
  std::vector<QZObjectBase*> made;
  int calls = 0;
  bool reusedSwept = false;
  while (g_GCstate == GC_STATE_SWEEPING && calls < 100000) {
    QZObjectBase* fresh = NewStruct();
    EXPECT_TRUE(fresh->m_slot < GC_ClosedRangeStart() || fresh->m_slot >= g_GCrangeend);
    EXPECT_FALSE(GC_IsPendingRelease(fresh));
    if (fresh->m_slot >= g_GCrangestart && fresh->m_slot < g_GCrangeend) reusedSwept = true;
    Store(keep, "latest", fresh);
    made.push_back(fresh);
    DoGenerationalGC(-1);
    ++calls;
  }
  EXPECT_GT(calls, 1) << "the sweep was not spread over calls";
  EXPECT_TRUE(reusedSwept) << "no object took a slot the young sweep had released";
  ASSERT_TRUE(StepUntil(GC_STATE_IDLE));
  FinishThread();
  EXPECT_TRUE(IsLive(keep));
  EXPECT_TRUE(IsLive(made.back()));
  EXPECT_EQ(keep->FindValue("latest")->pObj, made.back());
  for (CWeakRef* weak : toDead) ASSERT_EQ(weak->m_pTarget, nullptr);
  ExpectSlotTableConsistent();
}

TEST_F(CollectorTest, CompleteRequestDuringAnIncrementalSweepFinishesItFirst) {
  for (bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "gc_collect" : "DoGenerationalGC(0)");
    std::vector<CWeakRef*> toDead;
    RefDynamicArrayOfRValue* weaks = StoreNewArray(m_root, forced ? "w1" : "w0", 1000, nullptr);
    for (int i = 0; i < 1000; ++i) toDead.push_back(HeldWeakRef(weaks, i, NewStruct()));
    QZObjectBase* keep = NewStruct();
    Store(m_root, "keep", keep);
    g_GenToCollect = 0;
    ASSERT_TRUE(StepUntil(GC_STATE_SWEEPING));
    int dropped = 0;
    for (CWeakRef* weak : toDead) dropped += weak->m_pTarget == nullptr ? 1 : 0;
    ASSERT_LT(dropped, static_cast<int>(toDead.size()));
    const int frame = g_GCframe;
    if (forced) {
      Call(F_GCCollect);
      DoGenerationalGC(-1);
      EXPECT_EQ(g_LastGenCollected, 3);
    } else {
      DoGenerationalGC(0);
      EXPECT_EQ(g_LastGenCollected, 0);
    }
    EXPECT_EQ(g_GCstate, GC_STATE_IDLE);
    EXPECT_TRUE(g_fDidGC);
    EXPECT_EQ(g_GCframe, frame + 2) << "the pending collection and the requested one";
    FinishThread();
    for (CWeakRef* weak : toDead) ASSERT_EQ(weak->m_pTarget, nullptr);
    EXPECT_TRUE(IsLive(keep));
  }
}

TEST_F(CollectorTest, ObjectsMadeDuringAnOldCollectionAreCompactedWithIt) {
  QZObjectBase* holder = NewStruct();
  Store(m_root, "holder", holder);
  std::vector<QZObjectBase*> keep;
  char name[16];
  for (int i = 0; i < 3000; ++i) {
    NewStruct();  // garbage between the survivors
    QZObjectBase* obj = NewStruct();
    std::snprintf(name, sizeof name, "k%d", i);
    Store(holder, name, obj);
    keep.push_back(obj);
  }
  // Objects made in every stage of an incremental collection of generation 2, each stored only
  // into the survivor the walk reaches last (made before the walk, both are promoted; made while
  // it runs, the barrier files the new one under a holder it counts as promoted already), with
  // garbage made beside them.
  g_GenToCollect = 2;
  NoBudget();
  DoGenerationalGC(-1);
  ASSERT_EQ(g_GCstate, GC_STATE_MARKING);
  const int rangeEnd = g_GCrangeend;
  QZObjectBase* last = keep.back();
  std::vector<QZObjectBase*> made;
  std::vector<bool> madeWhileCompacting;
  bool sawSweep = false;
  bool madeAbove = false;
  int compactingCalls = 0;
  bool madeAboveTheWalk = false;
  for (int calls = 0; g_GCstate != GC_STATE_IDLE && calls < 100000; ++calls) {
    sawSweep = sawSweep || g_GCstate == GC_STATE_SWEEPING;
    const bool compacting = g_GCstate == GC_STATE_COMPACTING;
    compactingCalls += compacting ? 1 : 0;
    for (int i = 0; i < 20; ++i) NewStruct();
    made.push_back(NewStruct());
    madeWhileCompacting.push_back(compacting);
    madeAbove = madeAbove || made.back()->m_slot >= rangeEnd;
    madeAboveTheWalk = madeAboveTheWalk || (compacting && made.back()->m_slot >= g_GCcompactend);
    std::snprintf(name, sizeof name, "m%d", calls);
    Store(last, name, made.back());
    DoGenerationalGC(-1);
  }
  ASSERT_EQ(g_GCstate, GC_STATE_IDLE);
  ASSERT_TRUE(sawSweep) << "the sweep was not spread over calls";
  ASSERT_TRUE(madeAbove) << "no object was made above the collected range";
  ASSERT_GT(compactingCalls, 1) << "the compaction was not spread over calls";
  ASSERT_TRUE(madeAboveTheWalk) << "no object was made above the compaction walk's end";
  ExpectSlotTableConsistent();

  // Every object of generations 0..2 is packed from the bottom of the area the walk compacted:
  // the next collection's range does not reach above it.
  int lo = 0x7FFFFFFF;
  int hi = -1;
  int count = 0;
  for (int s = 0; s < g_slotObjects.m_capacity; ++s) {
    if (g_slotObjects.m_pGens[s] > 2) continue;
    ++count;
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  EXPECT_EQ(hi - lo + 1, count) << "objects of generations 0..2 left above the compacted area";
  // Survivors are promoted; objects made while the walk ran are new and stay young. Young
  // collections still find what the promoted survivor holds.
  for (QZObjectBase* obj : keep) ASSERT_EQ(obj->m_gen, 1);
  for (size_t i = 0; i < made.size(); ++i) ASSERT_EQ(made[i]->m_gen, madeWhileCompacting[i] ? 0 : 1) << "object " << i;
  CollectNow(0);
  CollectNow(1);
  for (QZObjectBase* obj : keep) ASSERT_TRUE(IsLive(obj));
  for (QZObjectBase* obj : made) ASSERT_TRUE(IsLive(obj));
}

TEST_F(CollectorTest, DisposeRunsOnceAndItsCollectionReleasesNothing) {
  QZObjectBase* obj = NewStruct();
  RValue fn = ObjectValue(JS_SetupFunction(CountDispose, 0, false));
  obj->Add("@@Dispose@@", fn, 0);
  QZObjectBase* garbage = NewStruct();
  CWeakRef* toObj = StoreWeakRef(m_root, "w1", obj);
  CWeakRef* toGarbage = StoreWeakRef(m_root, "w2", garbage);
  g_disposeCalls = 0;
  g_disposeSelf = nullptr;

  CollectNow(0);
  EXPECT_EQ(g_disposeCalls, 1);
  EXPECT_EQ(g_disposeSelf, obj);
  EXPECT_NE(obj->m_flags & QZOBJECT_FLAG_DISPOSED, 0u);
  EXPECT_EQ(toObj->m_pTarget, obj);
  EXPECT_EQ(toGarbage->m_pTarget, garbage) << "the collection that disposed released something";

  CollectNow(0);
  EXPECT_EQ(g_disposeCalls, 1);
  EXPECT_EQ(toObj->m_pTarget, nullptr);
  EXPECT_EQ(toGarbage->m_pTarget, nullptr);
}

TEST_F(CollectorTest, ReachableAgainAfterDisposeIsDisposedAgainWhenItDiesLater) {
  QZObjectBase* obj = NewStruct();
  RValue fn = ObjectValue(JS_SetupFunction(CountDispose, 0, false));
  obj->Add("@@Dispose@@", fn, 0);
  g_disposeCalls = 0;
  CollectNow(0);
  ASSERT_EQ(g_disposeCalls, 1);
  Store(m_root, "back", obj);
  CollectNow(0);  // marked: the disposed flag is cleared
  EXPECT_EQ(obj->m_flags & QZOBJECT_FLAG_DISPOSED, 0u);
  m_root->AddNull("back", 0);
  CollectNow(1);
  EXPECT_EQ(g_disposeCalls, 2);
}

TEST_F(CollectorTest, ReleaseOnEitherThreadDefersStringAndArrayDrops) {
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "collector thread" : "main thread");
    g_TargetMultithreadedGC = threaded;
    CollectNow(0);  // applies the target
    ASSERT_EQ(GC_ReleasingOnThread(), threaded && g_pGCThread != nullptr);

    RValue shared;
    shared.v64 = 0;
    shared.flags = 0;
    shared.kind = VALUE_UNDEFINED;
    QZCreateString(&shared, "still held");
    // An array made before its holder (a lower slot, released first by the sweep), holding a
    // nested array and the shared string; the holder also holds the string.
    QZObjectBase* holder = NewStruct();
    RefDynamicArrayOfRValue* outer = StoreNewArray(holder, "outer", 2, nullptr);
    holder->Add("text", shared, 0);
    {
      GCContextScope scope(outer);
      COPY_RValue(&outer->m_pArray[1], &shared);
    }
    StoreNewArray(holder, "inner", 3, "inner text");
    ASSERT_EQ(shared.pRefString->m_refCount.load(), 3);
    CWeakRef* toHolder = StoreWeakRef(m_root, "w", holder);

    int32_t built = g_ObjectGCbuildframe.load();
    CollectNow(0);
    EXPECT_EQ(toHolder->m_pTarget, nullptr);
    EXPECT_EQ(g_ObjectGCbuildframe.load(), threaded ? built + 1 : built);
    EXPECT_EQ(shared.pRefString->m_refCount.load(), 1);
    EXPECT_STREQ(RValue_GetText(&shared), "still held");
    FREE_RValue(&shared);
  }
}

TEST_F(CollectorTest, ACollectionThatReleasesNothingHandsTheThreadNothing) {
  if (g_pGCThread == nullptr) GTEST_SKIP() << "no collector thread";
  CollectNow(0);
  int32_t built = g_ObjectGCbuildframe.load();
  CollectNow(0);
  EXPECT_EQ(g_ObjectGCbuildframe.load(), built);
  EXPECT_EQ(g_ObjectGCcleanframe.load(), built);
  EXPECT_EQ(g_GCThreadExecutionTime.load(), 0);
}

namespace {

// An engine-side object whose release on the collector thread waits until the test lets it go:
// it keeps the thread busy with its batch for as long as a test needs.
std::atomic<bool> g_releaseHeld{false};
std::atomic<bool> g_releaseStarted{false};

class HeldRelease : public QZObjectBase {
 public:
  HeldRelease() : QZObjectBase(0, VALUE_UNSET) {
    GC_RegisterNewObject(this);
    m_kind = OBJECT_KIND_NINESLICE;
  }
  void ThreadFree(bool keepMap, GCContext* context) override {
    g_releaseStarted = true;
    while (g_releaseHeld.load()) Timing_Wait(100, false);
    FreeVars(this, keepMap, context);
    delete this;
  }
};

// Hands the thread a batch whose release waits until g_releaseHeld is cleared, and waits until the
// thread is in it.
void HandTheThreadAHeldBatch() {
  g_releaseHeld = true;
  g_releaseStarted = false;
  new HeldRelease();  // unreachable at once
  DoGenerationalGC(0);
  while (!g_releaseStarted.load()) Timing_Wait(100, false);
}

// A failing check must not leave the thread waiting (the tear-down waits for it).
struct LetTheThreadGo {
  ~LetTheThreadGo() { g_releaseHeld = false; }
};

}  // namespace

// While the thread still holds a batch, an incremental call starts no collection: the objects made
// meanwhile keep the freed slots open to them instead of being pushed above a waiting
// collection's range (which, with a long-lived young object low in the table, crept up the whole
// table frame after frame).
TEST_F(CollectorTest, NoIncrementalCollectionStartsWhileTheThreadHoldsABatch) {
  if (g_pGCThread == nullptr) GTEST_SKIP() << "no collector thread";
  LetTheThreadGo letGo;
  HandTheThreadAHeldBatch();
  ASSERT_FALSE(IsGCThreadDone());

  std::vector<QZObjectBase*> young;
  for (int frame = 0; frame < 5; ++frame) {
    for (int i = 0; i < 50; ++i) young.push_back(NewStruct());
    DoGenerationalGC(-1);
    EXPECT_EQ(g_GCstate, 0) << frame;
    EXPECT_FALSE(g_fDidGC) << frame;
  }
  for (QZObjectBase* obj : young) EXPECT_TRUE(IsLive(obj));

  g_releaseHeld = false;
  WaitForGCThread();
  // Once the thread is done, the next calls collect them (a slow build may need more than one).
  for (int call = 0; call < 100 && !g_fDidGC; ++call) DoGenerationalGC(-1);
  EXPECT_TRUE(g_fDidGC);
  EXPECT_EQ(g_GCstate, 0);
  int live = 0;
  for (QZObjectBase* obj : young) live += IsLive(obj) ? 1 : 0;
  EXPECT_EQ(live, 0);
}

// A thread that falls behind the allocation holds up the next collection only so long: once the
// game has made more objects than the limit since the last hand-over, the call waits for the thread
// and collects, instead of leaving garbage to pile up for a batch that only grows.
TEST_F(CollectorTest, PastTheBacklogLimitAnIncrementalCallWaitsForTheThread) {
  if (g_pGCThread == nullptr) GTEST_SKIP() << "no collector thread";
  LetTheThreadGo letGo;
  HandTheThreadAHeldBatch();

  // Within the limit the call leaves the collection for later.
  for (int i = 0; i < 1000; ++i) NewStruct();
  DoGenerationalGC(-1);
  EXPECT_EQ(g_GCstate, 0);
  EXPECT_FALSE(g_fDidGC);
  // Past it (more than 65,536 objects and a quarter of the table since the hand-over), the call
  // waits: the thread is let go a little later, from another thread.
  const int target = g_slotObjects.m_numUsed + 70000 + g_slotObjects.m_numUsed / 4;
  while (g_slotObjects.m_numUsed < target) NewStruct();
  std::thread letGoLater([] {
    Timing_Wait(20000, false);
    g_releaseHeld = false;
  });
  DoGenerationalGC(-1);
  letGoLater.join();
  // Only a call that waited for the thread could start (here even finish) a collection.
  EXPECT_TRUE(g_fDidGC || g_GCstate != 0);
}

// However small the pause cap, an incremental sweep releases at least as many objects per call as
// the game made since the previous call, so young garbage never piles up behind a capped sweep.
TEST_F(CollectorTest, CappedSweepKeepsUpWithTheAllocation) {
  const int64_t savedCap = g_GCpausecap;
  struct Restore {
    int64_t cap;
    ~Restore() { g_GCpausecap = cap; }
  } restore{savedCap};
  g_TargetMultithreadedGC = false;
  CollectNow(0);  // the switch to release on the main thread takes effect
  g_GC_opt_targetframeexectime = 1;
  g_GCmaxpausetime = 1;
  g_GCpausecap = 1;
  constexpr int kPerFrame = 3000;
  const int baseline = g_slotObjects.m_numUsed;
  int worst = 0;
  for (int frame = 0; frame < 60; ++frame) {
    for (int i = 0; i < kPerFrame; ++i) NewStruct();
    DoGenerationalGC(-1);
    if (frame >= 20 && g_slotObjects.m_numUsed - baseline > worst) worst = g_slotObjects.m_numUsed - baseline;
  }
  // Capped at the first check, the sweep fell behind until it had taken a dozen calls: the table
  // then held a dozen frames of garbage and more.
  EXPECT_LE(worst, 6 * kPerFrame);
}

TEST(CollectorThreadPacing, BudgetFollowsTheFrameRateAndNeverExceeds40ms) {
  struct Case {
    int fps;
    bool waiting;
    int64_t since;
    int64_t budget;
  } cases[] = {
      {60, false, 0, 16666}, {60, true, 5000, 5000}, {60, true, 90000, 16666},
      {10, false, 0, 40000}, {1, false, 0, 40000},   {0, true, 12345, 12345},
  };
  for (const Case& c : cases) EXPECT_EQ(GCThread_Budget(c.fps, c.waiting, c.since), c.budget) << c.fps;
}

TEST_F(CollectorTest, PromotionMovesYoungObjectsUpAndCompactionPacksTheSlots) {
  QZObjectBase* keep[20];
  QZObjectBase* holder = NewStruct();
  Store(m_root, "holder", holder);
  char name[16];
  for (int i = 0; i < 20; ++i) {
    keep[i] = NewStruct();
    NewStruct();  // garbage between the survivors
    std::snprintf(name, sizeof name, "k%d", i);
    Store(holder, name, keep[i]);
  }
  CollectNow(2);
  int lo = 0x7FFFFFFF;
  int hi = -1;
  int count = 0;
  for (int s = 0; s < g_slotObjects.m_capacity; ++s) {
    QZObjectBase* obj = g_slotObjects.m_pItems[s];
    if (obj == nullptr || obj->m_gen > 2) continue;
    ++count;
    if (s < lo) lo = s;
    if (s > hi) hi = s;
  }
  for (QZObjectBase* obj : keep) {
    EXPECT_TRUE(IsLive(obj));
    EXPECT_EQ(obj->m_gen, 1);  // up one, never beyond G - 1
  }
  EXPECT_EQ(hi - lo + 1, count) << "slots of generations 0..2 are not packed";
  EXPECT_EQ(g_GCGens[0].m_maxSlot, -1);

  // A collection of generation 1 promotes nothing.
  CollectNow(1);
  for (QZObjectBase* obj : keep) EXPECT_EQ(obj->m_gen, 1);
}

TEST_F(CollectorTest, GlobalContainerKeepsObjectsUntilRemoved) {
  QZObjectBase* obj = NewStruct();
  AddGlobalObject(obj);
  AddGlobalObject(obj);
  CWeakRef* weak = StoreWeakRef(m_root, "w", obj);
  CollectNow(1);
  EXPECT_TRUE(IsLive(obj));
  RemoveGlobalObject(obj);
  EXPECT_EQ(g_pGCObjectContainer->m_pObjects->Find(obj), nullptr);
  CollectNow(1);
  EXPECT_EQ(weak->m_pTarget, nullptr);
}

TEST_F(CollectorTest, ContainerSetGrowsAndShrinksBackToEightBuckets) {
  GCObjectContainer* container = new GCObjectContainer();
  Store(m_root, "container", container);
  EXPECT_EQ(container->m_kind, OBJECT_KIND_CONTAINER);
  EXPECT_EQ(container->m_pObjects->m_numBuckets, 8);
  QZObjectBase* objs[64];
  for (QZObjectBase*& obj : objs) {
    obj = NewStruct();
    container->AddObject(obj);
  }
  EXPECT_EQ(container->m_pObjects->m_numUsed, 64);
  EXPECT_EQ(container->m_pObjects->m_numBuckets, 128);
  // Held only by the container: marking the container keeps them.
  CollectNow(1);
  for (QZObjectBase* obj : objs) EXPECT_TRUE(IsLive(obj));
  for (int i = 0; i < 62; ++i) container->RemoveObject(objs[i]);
  EXPECT_EQ(container->m_pObjects->m_numUsed, 2);
  EXPECT_EQ(container->m_pObjects->m_numBuckets, 8);
  EXPECT_NE(container->m_pObjects->Find(objs[63]), nullptr);
}

TEST_F(CollectorTest, SchedulerDriversAndSwitches) {
  // With collections switched off only a forced one runs.
  g_fDoGC = false;
  int frame = g_GCframe;
  DoGenerationalGC(-1);
  EXPECT_EQ(g_GCframe, frame);
  EXPECT_FALSE(g_fDidGC);
  Call(F_GCCollect);
  DoGenerationalGC(-1);
  EXPECT_TRUE(g_fDidGC);
  EXPECT_EQ(g_LastGenCollected, 3);
  EXPECT_EQ(g_GCframe, frame + 1);
  g_fDoGC = true;

  // DoGenerationalGC(4) marks and sweeps in one call whatever the budget.
  g_GC_opt_targetframeexectime = 0;
  for (int i = 0; i < 500; ++i) Store(m_root, "x", NewStruct());
  DoGenerationalGC(4);
  EXPECT_EQ(g_GCstate, 0);
  EXPECT_TRUE(g_fDidGC);
  EXPECT_EQ(g_LastGenCollected, 4);

  // Headless: DoFullGC does nothing.
  g_bHeadless = true;
  frame = g_GCframe;
  DoFullGC();
  EXPECT_EQ(g_GCframe, frame);
  g_bHeadless = false;
  DoFullGC();
  EXPECT_EQ(g_GCframe, frame + 1);
}

TEST_F(CollectorTest, GcBuiltIns) {
  RValue arg;
  arg.v64 = 0;
  arg.flags = 0;
  arg.kind = VALUE_REAL;

  // gc_collect, then gc_get_stats in the next step.
  Call(F_GCCollect);
  DoGenerationalGC(-1);  // the end of the step
  if (g_pGCThread != nullptr) WaitForGCThread();
  RValue stats = Call(F_GCGetStats);
  ASSERT_EQ(RValue_Kind(&stats), VALUE_OBJECT);
  QZObjectBase* s = stats.pObj;
  EXPECT_EQ(Member(s, "generation_collected"), 3.0);
  EXPECT_EQ(Member(s, "num_generations"), 5.0);
  EXPECT_EQ(Member(s, "objects_touched"), static_cast<double>(g_GCGens[3].m_touched));
  EXPECT_GT(Member(s, "objects_touched"), 0.0);
  EXPECT_EQ(Member(s, "gc_frame"), static_cast<double>(g_GCframe));
  RValue* counts = s->FindValue("num_objects_in_generation");
  ASSERT_EQ(RValue_Kind(counts), VALUE_ARRAY);
  ASSERT_EQ(counts->pRefArray->m_length, 5);
  EXPECT_EQ(counts->pRefArray->m_refCount, 1);
  double total = 0;
  for (int g = 0; g < 5; ++g) total += counts->pRefArray->m_pArray[g].val;
  EXPECT_EQ(total, static_cast<double>(g_slotObjects.m_numUsed) - 2.0);  // the stats struct and array

  // A call that finishes nothing reports zeros.
  g_GC_opt_targetframeexectime = 0;
  g_GCminrefstotest = 0;
  for (int i = 0; i < 300; ++i) Store(m_root, "x", NewStruct());
  QZObjectBase* chain = m_root;
  for (int i = 0; i < 300; ++i) {
    QZObjectBase* next = NewStruct();
    Store(chain, "n", next);
    chain = next;
  }
  g_GenToCollect = 0;
  DoGenerationalGC(-1);
  if (g_GCstate == 1) {
    RValue partial = Call(F_GCGetStats);
    EXPECT_EQ(Member(partial.pObj, "objects_touched"), 0.0);
    EXPECT_EQ(Member(partial.pObj, "objects_collected"), 0.0);
    EXPECT_EQ(Member(partial.pObj, "traversal_time"), 0.0);
  }

  arg.val = -5;
  Call(F_GCTargetFrameTime, &arg, 1);
  RValue budget = Call(F_GCGetTargetFrameTime, &arg, 1);
  EXPECT_EQ(RValue_Kind(&budget), VALUE_INT64);
  EXPECT_EQ(budget.v64, 0);
  arg.val = 250;
  Call(F_GCTargetFrameTime, &arg, 1);
  EXPECT_EQ(g_GC_opt_targetframeexectime, 250);

  arg.kind = VALUE_BOOL;
  arg.val = 0;
  Call(F_GCEnable, &arg, 1);
  EXPECT_FALSE(g_fDoGC);
  EXPECT_EQ(Call(F_GCIsEnabled).val, 0.0);
  arg.val = 1;
  Call(F_GCEnable, &arg, 1);
  EXPECT_EQ(Call(F_GCIsEnabled).val, 1.0);
}

TEST_F(CollectorTest, DynamicRootsAreMarkedOnlyWhileARoomIsCurrent) {
  static QZObjectBase* s_scriptInstance = nullptr;
  s_scriptInstance = NewStruct();
  CWeakRef* weak = StoreWeakRef(m_root, "w", s_scriptInstance);
  GC_AddDynamicRootSource(&s_scriptInstance);
  bool (*savedRoomPresent)() = g_pGCRoomPresent;
  g_pGCRoomPresent = [] { return true; };
  CollectNow(0);
  EXPECT_EQ(weak->m_pTarget, s_scriptInstance);
  g_pGCRoomPresent = [] { return false; };
  CollectNow(0);
  EXPECT_EQ(weak->m_pTarget, nullptr);
  g_pGCRoomPresent = savedRoomPresent;
  GC_RemoveDynamicRootSource(&s_scriptInstance);
  s_scriptInstance = nullptr;
}

TEST_F(CollectorTest, BarrierCheckStopsOnAStoreThatBypassedTheBarrier) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  g_NewObjGCgen = 2;
  QZObjectBase* old = NewStruct();
  g_NewObjGCgen = 0;
  Store(m_root, "old", old);
  QZObjectBase* young = NewStruct();
  // A raw store into the old object's cell, as code that forgets the barrier would make.
  RValue* cell = old->FindOrAllocValue("child");
  cell->pObj = young;
  cell->flags = 0;
  cell->kind = VALUE_OBJECT;
  EXPECT_DEATH(
      {
        g_GCValidateBarrier = true;
        CollectNow(0);
      },
      "bypassed the write barrier");
  cell->kind = VALUE_UNDEFINED;
}

// Slot 0 first; a growth's new slots lowest first, after any slot freed since (last freed first).
TEST_F(CollectorTest, SlotTableTakesFreedSlotsLastFirstThenEachGrowthsNewSlotsLowestFirst) {
  static QZSlot<QZObjectBase> table;  // static: its arrays stay reachable for leak checks
  QZObjectBase* const stand = reinterpret_cast<QZObjectBase*>(uintptr_t{0x1000});
  for (int i = 0; i < 128; ++i) ASSERT_EQ(table.allocSlot(stand), i);
  EXPECT_EQ(table.allocSlot(stand), 128);  // grows to 192
  EXPECT_EQ(table.m_capacity, 192);
  EXPECT_EQ(table.allocSlot(stand), 129);
  table.freeSlot(130);  // never taken: no effect
  table.freeSlot(100);
  table.freeSlot(5);
  EXPECT_EQ(table.allocSlot(stand), 5);
  EXPECT_EQ(table.allocSlot(stand), 100);
  std::vector<int> rest;
  for (int i = 130; i < 192; ++i) rest.push_back(table.allocSlot(stand));
  for (int i = 130; i < 192; ++i) EXPECT_EQ(rest[i - 130], i);
  EXPECT_EQ(table.allocSlot(stand), 192);  // grows to 288
  EXPECT_EQ(table.m_capacity, 288);
  EXPECT_EQ(table.m_numUsed, 193);
  for (int i = 0; i < 193; ++i) EXPECT_EQ(table.m_pItems[i], stand) << i;
  EXPECT_EQ(table.m_pItems[193], nullptr);
  EXPECT_EQ(table.m_pGens[193], kSlotFree);
}

// Marking follows a variable map's cells (more than two variables), and the weak references
// listed by a live target, which nothing else holds.
TEST_F(CollectorTest, MarkingFollowsVariableMapsAndTheWeakReferencesOfALiveTarget) {
  QZObjectBase* holder = NewStruct();
  Store(m_root, "holder", holder);
  const char* names[] = {"a", "b", "c", "d", "e"};
  std::vector<QZObjectBase*> inner, leaves;
  for (const char* name : names) {
    inner.push_back(NewStruct());
    leaves.push_back(NewStruct());
    Store(inner.back(), "leaf", leaves.back());
    Store(holder, name, inner.back());
  }
  ASSERT_NE(holder->VarMap(), nullptr) << "five variables live in a map";
  CWeakRef* weak = new CWeakRef();  // held by no variable: only listed by its target
  weak->SetReference(leaves[4]);
  leaves[4]->AddWeakReference(weak);
  QZObjectBase* unreachable = NewStruct();
  Store(unreachable, "leaf", NewStruct());

  CollectNow(4);
  for (QZObjectBase* obj : inner) EXPECT_TRUE(IsLive(obj));
  for (QZObjectBase* obj : leaves) EXPECT_TRUE(IsLive(obj));
  EXPECT_TRUE(IsLive(weak));
  EXPECT_EQ(weak->m_pTarget, leaves[4]);
  EXPECT_FALSE(IsLive(unreachable));
}

// The walk keeps the work list's end and cursor to itself: a list that must grow (and move what
// is still to do to its front) many times in one walk loses no entry.
TEST_F(CollectorTest, WorkListGrowingDuringTheWalkLosesNoEntry) {
  const int length = 3 * ARRAY_MARK_CHUNK;
  RefDynamicArrayOfRValue* held = StoreNewArray(m_root, "held", length, nullptr);
  std::vector<QZObjectBase*> deep;
  for (int i = 0; i < length; ++i) {
    QZObjectBase* outer = NewStruct();
    QZObjectBase* middle = NewStruct();
    deep.push_back(NewStruct());
    Store(deep.back(), "x", NewStruct());  // a variable: queued, not marked on the spot
    Store(middle, "next", deep.back());
    Store(outer, "next", middle);
    StoreElement(held, i, outer);
  }
  g_maxGCRefs = 1;  // the list starts the walk as small as it can and grows as it goes

  CollectNow(4);
  EXPECT_GT(g_maxGCRefs, ARRAY_MARK_CHUNK);
  for (QZObjectBase* obj : deep) ASSERT_TRUE(IsLive(obj));
  for (int i = 0; i < length; ++i) ASSERT_TRUE(IsLive(held->m_pArray[i].pObj));
}
