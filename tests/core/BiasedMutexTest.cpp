// BiasedMutex: exclusion between the owning thread's lock-free path and the other threads, with
// and without the process-wide barrier, and recursion on both paths.
#include "core/BiasedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A read-modify-write with a gap, so that two threads inside at once lose increments.
void SlowIncrement(volatile int& counter) {
  int v = counter;
  for (int spin = 0; spin < 20; spin++) std::atomic_signal_fence(std::memory_order_seq_cst);
  counter = v + 1;
}

class BiasedMutexTest : public ::testing::TestWithParam<bool> {};

TEST_P(BiasedMutexTest, OwnerAndOtherThreadsNeverHoldItTogether) {
  BiasedMutex m(GetParam());
  m.Lock();  // this thread becomes the owner
  m.Unlock();
  volatile int counter = 0;
  const int kRounds = 20000;
  const int kOthers = 3;
  std::atomic<bool> go{false};
  std::vector<std::thread> others;
  for (int t = 0; t < kOthers; t++) {
    others.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kRounds / 10; i++) {
        m.Lock();
        if (i % 3 == 0) m.Lock();  // nesting on the contended path
        SlowIncrement(counter);
        if (i % 3 == 0) m.Unlock();
        m.Unlock();
      }
    });
  }
  go = true;
  for (int i = 0; i < kRounds; i++) {
    m.Lock();
    if (i % 5 == 0) m.Lock();  // nesting on the owner's path
    SlowIncrement(counter);
    if (i % 5 == 0) m.Unlock();
    m.Unlock();
  }
  for (std::thread& t : others) t.join();
  EXPECT_EQ(counter, kRounds + kOthers * (kRounds / 10));
}

TEST_P(BiasedMutexTest, IsFreeOnlyAfterAsManyUnlocks) {
  BiasedMutex m(GetParam());
  // Held twice by the owner, then twice by another thread: the other side waits each time until
  // the second unlock.
  m.Lock();
  m.Lock();
  m.Unlock();
  std::atomic<bool> acquired{false};
  std::atomic<bool> release{false};
  std::thread other([&] {
    m.Lock();
    m.Lock();
    acquired = true;
    m.Unlock();
    while (!release.load()) std::this_thread::yield();
    m.Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired);
  m.Unlock();
  while (!acquired.load()) std::this_thread::yield();
  std::atomic<bool> ownerIn{false};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ownerIn.load());
    release = true;
  });
  m.Lock();  // waits for the other thread's last unlock
  ownerIn = true;
  EXPECT_TRUE(release.load());
  m.Unlock();
  releaser.join();
  other.join();
}

TEST_P(BiasedMutexTest, OwnerNestingOnAContendedHoldKeepsOthersOutUntilItsLastUnlock) {
  BiasedMutex m(GetParam());
  m.Lock();  // this thread becomes the owner
  m.Unlock();
  std::atomic<bool> firstIn{false};
  std::atomic<bool> firstMayLeave{false};
  std::thread first([&] {
    m.Lock();
    firstIn = true;
    while (!firstMayLeave.load()) std::this_thread::yield();
    m.Unlock();
  });
  while (!firstIn.load()) std::this_thread::yield();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    firstMayLeave = true;
  });
  m.Lock();  // another thread is inside: this hold waits for it and takes the inner mutex
  m.Lock();
  m.Unlock();  // the nested release must not open the lock
  std::atomic<bool> secondIn{false};
  std::thread second([&] {
    m.Lock();
    secondIn = true;
    m.Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(secondIn.load());
  m.Unlock();
  second.join();
  EXPECT_TRUE(secondIn.load());
  // Uncontended again: the owner's holds nest and end on its own path, and others still get in.
  m.Lock();
  m.Lock();
  m.Unlock();
  m.Unlock();
  std::thread third([&] {
    m.Lock();
    m.Unlock();
  });
  third.join();
  releaser.join();
  first.join();
}

INSTANTIATE_TEST_SUITE_P(Barrier, BiasedMutexTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "WithBarrier" : "MutexOnly"; });

}  // namespace
