// Mutex and CThread over POSIX threads; see Thread.h.
#include "core/Thread.h"

#include <time.h>

Mutex::Mutex(const char* name) { Init(name); }

Mutex::~Mutex() { pthread_mutex_destroy(&m_Mutex); }

void Mutex::Init(const char* /*name*/) {
  m_reserved = nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m_Mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

#ifndef NDEBUG
thread_local bool t_stringsForbidden = false;
#endif

void Thread_ForbidStrings() {
#ifndef NDEBUG
  t_stringsForbidden = true;
#endif
}

void Thread_AllowStrings() {
#ifndef NDEBUG
  t_stringsForbidden = false;
#endif
}

namespace {
// The platform entry: runs the thread function with the CThread itself, then marks it finished.
void* ThreadEntry(void* arg) {
  CThread* thread = static_cast<CThread*>(arg);
  Thread_ForbidStrings();
  void* result = thread->m_pFunction(thread);
  thread->m_bRunning = false;
  return result;
}
}  // namespace

bool CThread::Start(void* (*fn)(void*), void* data, char* /*name*/, ePriority /*priority*/) {
  m_pUserData = data;
  m_pFunction = fn;
  m_bRunning = true;
  m_nCreateResult = pthread_create(&m_hThread, nullptr, ThreadEntry, this);
  if (m_nCreateResult != 0) {
    m_bRunning = false;
    return false;
  }
  return true;
}

int CThread::WaitForExit() { return pthread_join(m_hThread, nullptr); }

void CThread::Sleep(int ms) {
  // Callers pass 1 to 16 ms; whole seconds are split off so a longer wait stays a valid timespec.
  timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  nanosleep(&ts, nullptr);
}
