// The collector thread ("GC Thread") and the deferred release of dead objects.
//
// A sweep that releases on the thread takes each dead object out of the slot table and the root
// sets, clears its weak references (PreFree, main thread) and appends it to the release list (an
// incremental sweep does so over several calls); at the end of the sweep KickOffGCThread hands the
// list over. The thread runs ThreadFree on every
// object of the batch: variables are released through g_GCContext (drops of live arrays' counts,
// cells, arrays the main thread deletes are recorded there) and objects of kinds 0, 2, 3 and 4 are
// recorded in the context's per-kind stacks for reuse. The thread reads the dead objects but
// writes as little of them as it can (see PointerStack.h): every line it writes must travel back
// when the main thread reuses the memory. Once the thread has finished, the main thread applies
// the records in FinishObjectGCList (spread over collection calls when there are many).
//
// The thread frees memory only: it never touches OpenGL, audio or any other subsystem's state,
// live arrays' reference counts, the value-cell free list or QZObjectBase::ms_pFreeList.
//
// Strings and arrays: while a batch is out, the main thread shares string counts with the thread
// (RefString_BeginSharing at the hand-over, RefString_EndSharing in ResetObjectGCList), so the
// thread drops the string references of dead objects itself, and frees the holders that reach 0.
// It also recycles the dead arrays of its batch (see RecycleBatchArrays), except those whose cells still wait in the
// context's decref list (references to live arrays), which the main thread deletes after the drops.
//
// Hand-over without locks: the main thread writes the release list and the snapshot, then raises
// g_ObjectGCbuildframe with a release store; the thread reads it with an acquire load, works, and
// raises g_ObjectGCcleanframe with a release store, which the main thread reads with an acquire
// load before it touches the context, the collector lists or the release list again. Each counter
// is written by one thread only. At most one batch is outstanding.
#pragma once

#include <atomic>
#include <cstdint>

class CThread;
class QZObjectBase;
struct RValue;

// Batches handed over (main thread writes) and batches finished (collector thread writes).
extern std::atomic<int32_t> g_ObjectGCbuildframe;
extern std::atomic<int32_t> g_ObjectGCcleanframe;
// Microseconds of the thread's last pass, or 0 after a sweep that handed it nothing.
extern std::atomic<int32_t> g_GCThreadExecutionTime;
// The game's frame rate as the thread paces itself to it; the main thread publishes it at each
// collection call (the thread never reads the game timer, which the main thread writes).
extern std::atomic<int32_t> g_GCThreadFPS;

// The release list and the size of the batch handed over.
extern QZObjectBase** g_pObjectsToGC;
extern int g_ObjectsToGCSize;
extern int g_ObjectsToGCCapacity;
extern int g_ObjectsToGCSizeSnapshot;

extern CThread* g_pGCThread;
extern double g_GCThreadFuncWaitMargin;  // 0.7
extern double g_GCThreadFuncWaitBlend;   // 0.02

// Makes and starts the thread once (data-file load, when collection is on).
void StartGCThread();
// Stops the thread and waits for it. The runner does not call it; tests may.
void EndGCThread();
// Frees the first count objects of the release list through g_GCContext, as the thread does with
// a batch (ThreadFree, then the dead arrays recycled); the main thread calls it for a sweep that
// releases without the thread, the records being applied right after (ResetObjectGCList).
void GC_FreeReleaseList(int count);
// True when sweeps release on the thread: multithreaded release is on and the thread exists.
// Without a thread every release happens on the main thread.
bool GC_ReleasingOnThread();

// Main thread: append to the release list (null ignored) / hand the list over.
void AddObjectToGCFreeList(QZObjectBase* obj);
// Main thread, before a sweep: makes room for count entries when the list is empty, so that the
// sweep never grows it (growing copies the whole list at once, a long pause for a large sweep).
void GC_ReserveReleaseList(int count);
void KickOffGCThread();
// cleanframe >= buildframe. WaitForGCThread spins until it is.
bool IsGCThreadDone();
void WaitForGCThread();
// Main thread, thread idle: take over the objects and cells the thread recorded for reuse, apply the
// context's records (string and array reference drops, arrays deleted) and take the handed-over
// batch off the release list. FinishObjectGCList stops at the deadline (Timing_Time microseconds), once
// it applied at least minimum records, and returns false with records left, which the next call
// applies (no batch may be handed over before it returned true); ResetObjectGCList does everything.
bool FinishObjectGCList(int64_t deadline, int minimum);
void ResetObjectGCList();

// For ThreadFree / FreeVars with a context: releases a string or array reference held by a dead
// object on the spot when that is safe off the main thread, else returns false and the caller
// defers it to the main thread (AddRValToDecRef). Safe are: a string while the collector's batch
// shares string counts (the counts are atomic then, see g_RefStringSharers), and an array released
// by the same sweep (its slot is -1; its count no longer matters: the whole sweep is done before
// the hand-over). Live arrays' counts stay with the main thread. A live array's slot may change
// while the batch runs (compaction follows the hand-over), never to -1: both threads access it
// atomically. The cell itself is not written: what it holds is stale once this returns true, and
// it must not be released again.
bool GC_ReleaseReferenceInContext(RValue* cell);

// The thread's loop (exposed for tests of its pacing).
void* GCThreadFunc(void* thread);
// The pacing budget of one pass in microseconds: frame = 1,000,000 / fps (fps below 2 counts as
// 1); with a batch waiting, the time since the previous pass; never above the frame or 40 ms.
int64_t GCThread_Budget(int fps, bool batchWaiting, int64_t sincePrevious);
