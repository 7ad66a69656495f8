// The save area's background writer; see FileWriter.h.
#include "data/FileWriter.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "core/Thread.h"
#include "data/LoadSave.h"

namespace {

class Writer {
 public:
  // Queues the batch and starts the thread on first use or after Stop; tickets count the batches
  // handed over, so the first is 1. Each path of the batch is mapped to this ticket, replacing an
  // earlier one, so WaitForPath waits for the latest write of a file.
  uint64_t Add(FileWriteBatch* batch) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Queue.push_back(batch);
    if (!m_Thread.joinable()) {
      m_Stop = false;
      m_Thread = std::thread([this] { Run(); });
    }
    m_Wake.notify_one();
    ++m_Handed;
    for (const FileWriteBatch::File& f : batch->files)
      if (!f.path.empty()) m_Pending[f.path] = m_Handed;
    return m_Handed;
  }

  void WaitForPath(const char* path) {
    std::unique_lock<std::mutex> lock(m_Lock);
    // A path with no entry has no unfinished batch, so the call returns at once.
    if (m_Pending.empty()) return;
    const auto at = m_Pending.find(path);
    if (at == m_Pending.end()) return;
    const uint64_t ticket = at->second;
    m_Finished.wait(lock, [&] { return IsDone(ticket); });
  }

  uint64_t LastTicket() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Handed;
  }

  // Batches finish in ticket order, so counting finished batches is enough: ticket 3 is done once
  // 3 batches are.
  bool IsDone(uint64_t ticket) const { return m_Done.load(std::memory_order_acquire) >= ticket; }

  void Wait(uint64_t ticket) {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Finished.wait(lock, [&] { return IsDone(ticket); });
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      if (!m_Thread.joinable()) return;
      m_Stop = true;
      m_Wake.notify_one();
    }
    // The join happens outside the lock because Run needs the lock to drain the queue before it
    // returns.
    m_Thread.join();
  }

 private:
  // Takes batches in order until asked to stop with nothing left.
  void Run() {
    Thread_ForbidStrings();
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
      m_Wake.wait(lock, [&] { return m_Stop || !m_Queue.empty(); });
      // Waking with an empty queue means stop was asked and nothing is left; a stop with batches
      // still queued writes them first.
      if (m_Queue.empty()) return;
      FileWriteBatch* batch = m_Queue.front();
      m_Queue.pop_front();
      // The lock is dropped during the disk write so Add and the waiters are not held up by it.
      lock.unlock();
      Write(batch);
      lock.lock();
      const uint64_t done = m_Done.fetch_add(1, std::memory_order_release) + 1;
      // Entries whose last batch is done are removed; a path rewritten by a later batch keeps its
      // higher ticket.
      std::erase_if(m_Pending, [done](const auto& entry) { return entry.second <= done; });
      m_Finished.notify_all();
    }
  }

  static void Write(FileWriteBatch* batch) {
    for (const FileWriteBatch::File& f : batch->files) {
      bool ok = !f.path.empty();
      if (ok) {
        EnsureDirectoryIsCreated(f.path.c_str());
        ok = LoadSave::_WriteFile(f.path.c_str(), f.data, f.length);
      }
      // A refused name or a failed write marks the whole batch, yet its remaining files are still
      // written.
      if (!ok) batch->success = false;
    }
  }

  std::mutex m_Lock;
  std::condition_variable m_Wake;      // a batch or the stop request arrived
  std::condition_variable m_Finished;  // a batch was done
  std::deque<FileWriteBatch*> m_Queue;
  // The paths of the batches not done yet, each with the ticket of the last batch that writes it.
  std::unordered_map<std::string, uint64_t> m_Pending;
  std::thread m_Thread;
  bool m_Stop = false;
  uint64_t m_Handed = 0;
  std::atomic<uint64_t> m_Done{0};
};

// Never destroyed: a batch may still be handed over while the program's statics go.
Writer& TheWriter() {
  static Writer* writer = new Writer();
  return *writer;
}

}  // namespace

uint64_t FileWriter_Add(FileWriteBatch* batch) { return TheWriter().Add(batch); }
uint64_t FileWriter_LastTicket() { return TheWriter().LastTicket(); }
bool FileWriter_IsDone(uint64_t ticket) { return TheWriter().IsDone(ticket); }
void FileWriter_Wait(uint64_t ticket) { TheWriter().Wait(ticket); }
void FileWriter_WaitForPath(const char* path) { TheWriter().WaitForPath(path); }
void FileWriter_Stop() { TheWriter().Stop(); }
