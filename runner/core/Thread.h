// Threads and locks on POSIX threads.
//   Mutex:   a recursive lock; the name identifies it in the source only and is not stored.
//   CThread: a thread with a stop request (m_bTerminate, written under m_pTermMutex, polled by the
//            thread), a join and a millisecond sleep.
// Every lock in the runner is a Mutex, and every Mutex is recursive: the thread that holds one may
// lock it again and must unlock it as often.
#pragma once

#include <pthread.h>

#include <atomic>

class Mutex {
 public:
  explicit Mutex(const char* name);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Initialises the lock on storage that was not constructed (plain malloc storage for the locks
  // that must exist before the memory manager).
  void Init(const char* name);
  // Blocks until held; true when the platform lock succeeded.
  bool Lock() { return pthread_mutex_lock(&m_Mutex) == 0; }
  // Releases one level; the platform result (0 on success).
  int Unlock() { return pthread_mutex_unlock(&m_Mutex); }

 private:
  void* m_reserved = nullptr;
  pthread_mutex_t m_Mutex;
};

// Scoped lock over a Mutex.
class Mutex_AutoLock {
 public:
  explicit Mutex_AutoLock(Mutex* m) : m_pMutex(m) { m_pMutex->Lock(); }
  ~Mutex_AutoLock() { m_pMutex->Unlock(); }
  Mutex_AutoLock(const Mutex_AutoLock&) = delete;
  Mutex_AutoLock& operator=(const Mutex_AutoLock&) = delete;

 private:
  Mutex* m_pMutex;
};

class CThread {
 public:
  enum ePriority { eLowest, eLow, eNormal, eHigh, eHighest };

  // The owner creates m_pTermMutex (new Mutex("TermMutex")) before Start and, after WaitForExit,
  // deletes it and then the CThread.
  CThread() = default;
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Runs fn(this) on a new thread (fn reads its data from m_pUserData). name and priority are not
  // applied. False when the thread could not be created (m_nCreateResult holds the reason).
  bool Start(void* (*fn)(void*), void* data, char* name, ePriority priority);
  // Joins the thread; the join result.
  int WaitForExit();
  // Suspends the calling thread for ms milliseconds.
  static void Sleep(int ms);

  pthread_t m_hThread{};
  int m_nCreateResult = 0;
  std::atomic<bool> m_bTerminate{false};  // stop request; the thread polls it without the lock
  std::atomic<bool> m_bRunning{false};    // from Start until the thread function returns
  void* m_pUserData = nullptr;
  void* (*m_pFunction)(void*) = nullptr;
  Mutex* m_pTermMutex = nullptr;
};
