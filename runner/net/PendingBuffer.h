// PendingBuffer: a store in which a connection keeps the bytes of a packet, frame or message that
// has not finished arriving, and the one budget that all such stores of the process share.
//
// A store is a private page mapping of its own rather than a memory-manager block: it grows by
// remapping, which moves page tables and never the bytes, so a packet arriving a piece at a time
// costs each read only its new bytes however large it has become; and a store that is given back
// returns its pages to the system at once. The pages of every store count against the process's
// budget (PendingBytes_Limit): a store that would pass it does not grow, and the caller closes that
// connection, so that peers together cannot make the runner keep more than the budget for packets
// they never finish. A store holding nothing keeps at most kPendingKeptBytes mapped.
//
// Stores take no lock: their callers hold "SocketMutex" (NetworkManager.h). The budget's count is
// atomic.
#pragma once

#include <cstddef>
#include <cstdint>

// The budget when nothing sets another: bytes of unfinished packets all connections may hold.
constexpr int64_t kPendingBudgetDefault = 256ll * 1024 * 1024;
// The most an empty store keeps mapped after PendingBuffer::trim.
constexpr int64_t kPendingKeptBytes = 65536;

struct PendingBuffer {
  uint8_t* m_pBuffer = nullptr;
  int32_t m_curSize = 0;  // bytes held, at the start of the store
  int32_t m_maxSize = 0;  // bytes the store can hold

  PendingBuffer() = default;
  ~PendingBuffer();
  PendingBuffer(const PendingBuffer&) = delete;
  PendingBuffer& operator=(const PendingBuffer&) = delete;

  // Makes room for at least size bytes, keeping the bytes held: twice the room it had when that is
  // more, but never past upTo unless size is (a caller that knows how long its packet will be
  // passes that, so that doubling does not take budget the packet will never use). False, with
  // the store as it was, when the budget or the system refuses the room.
  bool reserve(int64_t size, int64_t upTo = INT32_MAX);
  // Keeps size bytes (which may already lie inside this store) at its start; false, holding
  // nothing, when the room is refused.
  bool store(const uint8_t* data, int size);
  // Gives back room the bytes held do not need: an empty store keeps at most kPendingKeptBytes, a
  // store holding a few bytes in a large mapping shrinks to them. Called once a read is over.
  void trim();
  void release();
  // Bytes of pages mapped for the store: what it counts against the budget.
  size_t mapped() const { return m_mapped; }

 private:
  void Shrink(size_t pages);
  size_t m_mapped = 0;
};

// The budget in bytes; a test may lower it. Stores already past a new, lower budget keep their
// bytes, but none grows until the total is back under it.
int64_t PendingBytes_Limit();
void PendingBytes_SetLimit(int64_t bytes);
// Bytes mapped by all stores of the process.
int64_t PendingBytes_Held();
