// BiasedMutex; see BiasedMutex.h.
#include "core/BiasedMutex.h"

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

// Registers the process for the expedited barrier; false when the system does not offer it.
bool RegisterBarrier() {
  const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
  if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

constinit thread_local char BiasedMutex::s_threadTag = 0;

void BiasedMutex::RegisterProcess() { RegisterBarrier(); }

BiasedMutex::BiasedMutex(bool useBarrier) : m_mutex("BiasedMutex") {
  m_barrier = useBarrier && RegisterBarrier();
}

bool BiasedMutex::IsOwner() {
  const uint64_t me = ThreadTag();
  uint64_t owner = m_owner.load(std::memory_order_relaxed);
  if (owner == me) return true;
  // The first thread to lock becomes the owner for the lock's lifetime.
  return owner == 0 && m_owner.compare_exchange_strong(owner, me, std::memory_order_relaxed);
}

void BiasedMutex::LockFirstOrOther() {
  if (m_barrier && IsOwner())
    LockAsOwner();
  else
    LockContended();
}

void BiasedMutex::LockOwnerContended() {
  m_active.store(0, std::memory_order_release);
  m_mutex.Lock();
  m_ownerHasMutex = true;
}

void BiasedMutex::LockContended() {
  // A nested hold by the thread already inside needs neither the count nor the barrier. Only the
  // holder writes its own tag here, and clears it before it lets go, so no other thread can read
  // its tag back.
  const uint64_t me = ThreadTag();
  if (m_holder.load(std::memory_order_relaxed) == me) {
    m_holderDepth++;
    return;
  }
  m_contenders.fetch_add(1, std::memory_order_seq_cst);
  if (m_barrier) Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
  m_mutex.Lock();
  // The owner may be inside on its own path; it cannot enter again while the count is above 0.
  for (int spins = 0; m_active.load(std::memory_order_acquire) != 0; spins++) {
    if (spins < 100)
      CpuRelax();
    else
      sched_yield();
  }
  m_holder.store(me, std::memory_order_relaxed);
  m_holderDepth = 1;
}

void BiasedMutex::UnlockSlow() {
  if (m_barrier && m_owner.load(std::memory_order_relaxed) == ThreadTag()) {
    // The owner's hold found a contender and took the inner mutex.
    if (--m_ownerDepth == 0) m_mutex.Unlock();
    return;
  }
  if (--m_holderDepth > 0) return;
  m_holder.store(0, std::memory_order_relaxed);
  m_mutex.Unlock();
  m_contenders.fetch_sub(1, std::memory_order_release);
}
