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

// String values and threads. Holder counts of strings are updated with plain loads and stores
// while only the main thread touches them (see g_RefStringSharers in RValue.h), so a thread that
// copies or releases a string value outside a sharing window the main thread opened corrupts the
// counts of every string it touches. The collector thread is the only thread with such a window.
// Every other thread (audio mixing, HTTP transfers, streaming, file requests) works on plain
// bytes and hands results to the main thread, which makes the values; such a thread calls
// Thread_ForbidStrings() when it starts (CThread threads do it for themselves unless started with
// Thread_AllowStrings), and debug builds then stop the process at the first string it touches.
void Thread_ForbidStrings();
// For the collector thread: it touches strings only inside the sharing windows of its batches.
void Thread_AllowStrings();
#ifndef NDEBUG
extern thread_local bool t_stringsForbidden;
#endif

class CThread {
 public:
  enum ePriority { eLowest, eLow, eNormal, eHigh, eHighest };

  // The owner creates m_pTermMutex (new Mutex("TermMutex")) before Start and, after WaitForExit,
  // deletes it and then the CThread.
  CThread() = default;
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Runs fn(this) on a new thread (fn reads its data from m_pUserData). name and priority are not
  // applied. False when the thread could not be created (m_nCreateResult holds the reason). The
  // thread starts forbidden to touch string values (Thread_ForbidStrings).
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
