// Mutex, CThread and the ring buffer.
#include "core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RingBuffer.h"

namespace {

// The mutex counts nested locks by one thread, so two Lock calls need two Unlock calls before
// another thread can take it; each Unlock reports 0.
TEST(MutexTest, IsRecursiveAndFreeAfterAsManyUnlocks) {
  Mutex m("TestMutex");
  EXPECT_TRUE(m.Lock());
  EXPECT_TRUE(m.Lock());
  EXPECT_EQ(m.Unlock(), 0);
  // Still held once: another thread must wait until the second unlock.
  std::atomic<bool> acquired{false};
  // The other thread blocks in Lock while the main thread still holds one level; acquired is
  // atomic because both threads touch it.
  std::thread other([&] {
    m.Lock();
    acquired = true;
    m.Unlock();
  });
  // The 20 ms pause lets the other thread reach Lock. A late start would also leave acquired
  // false, so this check cannot fail on a slow machine.
  CThread::Sleep(20);
  EXPECT_FALSE(acquired);
  EXPECT_EQ(m.Unlock(), 0);
  other.join();
  EXPECT_TRUE(acquired);
}

// Init sets the mutex up on raw malloc storage with no constructor run, so the explicit destructor
// call must come before free.
TEST(MutexTest, InitWorksOnPlainStorage) {
  void* storage = malloc(sizeof(Mutex));
  Mutex* m = static_cast<Mutex*>(storage);
  m->Init("PlainMutex");
  EXPECT_TRUE(m->Lock());
  EXPECT_EQ(m->Unlock(), 0);
  m->~Mutex();
  free(storage);
}

struct Worker {
  std::atomic<int> loops{0};
  CThread* seenSelf = nullptr;
};

// Start passes the CThread itself as the argument, and the user data given to Start is read back
// through m_pUserData. The loop polls m_bTerminate every millisecond, so the thread ends about one
// sleep after the flag is set.
void* WorkerMain(void* arg) {
  CThread* self = static_cast<CThread*>(arg);
  Worker* w = static_cast<Worker*>(self->m_pUserData);
  w->seenSelf = self;
  while (!self->m_bTerminate) {
    ++w->loops;
    CThread::Sleep(1);
  }
  return nullptr;
}

TEST(CThreadTest, StartsWithItselfAndStopsOnRequest) {
  Worker worker;
  CThread* thread = new CThread();
  // The test owns the termination mutex: it is created before Start and deleted only after
  // WaitForExit, before the thread object.
  thread->m_pTermMutex = new Mutex("TermMutex");
  ASSERT_TRUE(thread->Start(WorkerMain, &worker, const_cast<char*>("Test Thread"), CThread::eNormal));
  EXPECT_EQ(thread->m_nCreateResult, 0);
  while (worker.loops < 3) CThread::Sleep(1);
  EXPECT_TRUE(thread->m_bRunning);

  // The stop flag is set under the termination mutex; WaitForExit then returns 0 and m_bRunning is
  // false.
  thread->m_pTermMutex->Lock();
  thread->m_bTerminate = true;
  thread->m_pTermMutex->Unlock();
  EXPECT_EQ(thread->WaitForExit(), 0);
  EXPECT_FALSE(thread->m_bRunning);
  EXPECT_EQ(worker.seenSelf, thread);
  delete thread->m_pTermMutex;
  delete thread;
}

// Only the lower bound holds on a busy machine: a sleep may end late, never early.
TEST(CThreadTest, SleepNeverEndsEarly) {
  auto start = std::chrono::steady_clock::now();
  CThread::Sleep(15);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 15);
}

// One slot always stays empty: an 8-byte ring takes 7 bytes of an 8-byte write and then no more, a
// 16-byte read returns the 7 stored bytes, and an empty ring reads 0.
TEST(RingBufferTest, HoldsOneByteLessThanItsSize) {
  MemoryManager::Init();
  QZRingBuffer ring(8);
  const char data[] = "ABCDEFGH";
  EXPECT_EQ(ring.Write(data, 8), 7);
  EXPECT_EQ(ring.LengthUsed(), 7);
  EXPECT_EQ(ring.LengthFree(), 0);
  EXPECT_EQ(ring.Write(data, 1), 0);
  char out[16] = {};
  EXPECT_EQ(ring.Read(out, 16), 7);
  EXPECT_STREQ(out, "ABCDEFG");
  EXPECT_EQ(ring.Read(out, 4), 0);

  // By the same rule a 1-byte ring has no usable space.
  QZRingBuffer one(1);
  EXPECT_EQ(one.Write(data, 1), 0);
}

TEST(RingBufferTest, WritesAndReadsWrapAround) {
  QZRingBuffer ring(8);
  char out[16] = {};
  // Writing and reading 5 bytes moves both positions to offset 5, so the next 6-byte write must
  // wrap past the end.
  EXPECT_EQ(ring.Write("12345", 5), 5);
  EXPECT_EQ(ring.Read(out, 5), 5);
  EXPECT_EQ(ring.Write("abcdef", 6), 6);
  // 3 bytes at offsets 5 to 7 and 3 at offsets 0 to 2.
  EXPECT_EQ(memcmp(ring.m_pData + 5, "abc", 3), 0);
  EXPECT_EQ(memcmp(ring.m_pData, "def", 3), 0);
  memset(out, 0, sizeof out);
  // The read wraps the same way, returning only the 6 stored bytes for a request of 10.
  EXPECT_EQ(ring.Read(out, 10), 6);
  EXPECT_STREQ(out, "abcdef");
  EXPECT_EQ(ring.Read(out, 0), 0);
  EXPECT_EQ(ring.LengthUsed(), 0);
}

// Chunks of 13 and 17 bytes don't divide 64, so both sides keep crossing the wrap point. Each byte
// is its sequence number mod 256, and the writer advances only by what Write accepted, so a
// partial write resumes at the first byte not stored.
TEST(RingBufferTest, OneWriterAndOneReaderKeepTheByteOrder) {
  QZRingBuffer ring(64);
  constexpr int kTotal = 200000;
  std::thread writer([&] {
    int next = 0;
    while (next < kTotal) {
      unsigned char chunk[13];
      int n = 0;
      for (; n < 13 && next + n < kTotal; ++n) chunk[n] = static_cast<unsigned char>(next + n);
      next += ring.Write(chunk, static_cast<size_t>(n));
    }
  });
  int received = 0;
  bool inOrder = true;
  while (received < kTotal) {
    unsigned char chunk[17];
    int n = ring.Read(chunk, sizeof chunk);
    for (int i = 0; i < n; ++i) inOrder &= chunk[i] == static_cast<unsigned char>(received + i);
    received += n;
  }
  writer.join();
  EXPECT_TRUE(inOrder);
}

}  // namespace

// A thread started through CThread may not touch string values: debug builds stop the process at
// the first one. The main thread and the collector thread are unaffected.
TEST(ThreadDeathTest, StringTouchedFromAWorkerThreadStopsTheProcess) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is compiled into debug builds only";
#else
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        MemoryManager::Init();
        RefString* shared = RefString::Make("held by the main thread");
        CThread thread;
        thread.m_pTermMutex = new Mutex("TermMutex");
        thread.Start(
            [](void* arg) -> void* {
              // The worker increments a string's count through m_pUserData, which debug builds
              // must stop with a message containing the expected text.
              static_cast<RefString*>(static_cast<CThread*>(arg)->m_pUserData)->inc();
              return nullptr;
            },
            shared, nullptr, CThread::eNormal);
        thread.WaitForExit();
      },
      "must not touch strings");
#endif
}
