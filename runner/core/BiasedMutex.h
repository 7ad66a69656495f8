// BiasedMutex: a recursive lock that one thread - the first to take it (the data-structure lock's
// is claimed by the game thread at start-up) - takes and releases without a locked instruction
// while no other thread wants it.
//
// A locked read-modify-write is a full fence on x86: besides its own cost it stops the processor
// from starting later loads early, so a built-in that takes an ordinary mutex around one hash
// lookup cannot overlap that lookup's cache misses with the next call's. The data-structure lock
// is taken by nearly every map and list built-in, and another thread (an extension, an
// asynchronous load) wants it only now and then, so the lock is made cheap for the thread that
// takes it all the time and dearer for the others:
//
//   - the owning thread announces itself with a plain store to m_active and then reads
//     m_contenders; when that is 0 it holds the lock;
//   - any other thread counts itself into m_contenders, then makes every running thread of the
//     process pass a full memory barrier (the membarrier system call), takes the inner mutex and
//     waits until m_active is 0. The barrier orders the owner's store before its load as a fence
//     on the owner's side would: either the owner sees the contender and takes the inner mutex
//     instead, or the contender sees the owner's announcement and waits for it to end.
//
// A hold by any other thread therefore costs a system call that briefly interrupts the process's
// running threads (microseconds; nested holds inside it cost nothing more), so the bias suits
// only locks that other threads take rarely.
// Where the system has no such barrier every thread takes the inner mutex.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/Thread.h"

class BiasedMutex {
 public:
  // useBarrier false: every thread takes the inner mutex (the form used when the system lacks
  // the process-wide barrier).
  explicit BiasedMutex(bool useBarrier = true);
  // Registers the process for the process-wide barrier. Once the process has a second thread the
  // kernel makes a registration wait out a grace period of its read-copy-update machinery (tens of
  // milliseconds on a busy machine); before that it costs microseconds. The process entry calls
  // this before it starts any thread, so the locks made later find the registration in place.
  static void RegisterProcess();
  BiasedMutex(const BiasedMutex&) = delete;
  BiasedMutex& operator=(const BiasedMutex&) = delete;

  // The owner's holds (the lock's common case) are inline: a call per lock and unlock would
  // cost as much as the rest of a small built-in's lock handling.
  void Lock() {
    if (m_barrier && m_owner.load(std::memory_order_relaxed) == ThreadTag())
      LockAsOwner();
    else
      LockFirstOrOther();
  }
  void Unlock() {
    // An owner's hold that did not take the inner mutex ends without it; every other release
    // (and the owner's outermost one after a contended lock) goes through the slow path.
    if (m_barrier && m_owner.load(std::memory_order_relaxed) == ThreadTag() && !m_ownerHasMutex) {
      if (--m_ownerDepth == 0) m_active.store(0, std::memory_order_release);
      return;
    }
    UnlockSlow();
  }

 private:
  // A number that tells the live threads apart: the address of a thread-local byte.
  static thread_local constinit char s_threadTag;
  static uint64_t ThreadTag() { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&s_threadTag)); }

  void LockAsOwner() {
    if (m_ownerDepth++ > 0) return;
    m_active.store(1, std::memory_order_relaxed);
    // Only the compiler is kept from moving the load above the store; the processor's reordering
    // of the two is undone by the contender's process-wide barrier.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (m_contenders.load(std::memory_order_acquire) == 0) {
      m_ownerHasMutex = false;
      return;
    }
    LockOwnerContended();
  }
  bool IsOwner();
  void LockFirstOrOther();
  void LockOwnerContended();
  void LockContended();
  void UnlockSlow();

  Mutex m_mutex;                          // what every thread but the owner takes (recursive)
  bool m_barrier = false;                 // the process-wide barrier is available
  std::atomic<uint64_t> m_owner{0};       // id of the owning thread, 0 until the first Lock
  std::atomic<uint32_t> m_active{0};      // the owner holds the lock without the inner mutex
  std::atomic<uint32_t> m_contenders{0};  // other threads holding or waiting for the lock
  int m_ownerDepth = 0;                   // the owner's nesting (touched by the owner only)
  bool m_ownerHasMutex = false;           // the owner's outermost Lock took the inner mutex
  std::atomic<uint64_t> m_holder{0};      // the other thread inside on the inner mutex, or 0
  int m_holderDepth = 0;                  // its nesting (touched by that thread only)
};
