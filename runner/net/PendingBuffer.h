// PendingBuffer: a store in which a connection keeps the bytes of a packet, frame or message that
// has not finished arriving, and the one budget that all such stores of the process share.
//
// A store is a page mapping of its own (core/PageMapping.h) rather than a memory-manager block: a
// packet arriving a piece at a time costs each read only its new bytes however large it has
// become, and a store that is given back returns its pages to the system at once. The pages of
// every store count against the process's budget (PendingBytes_Limit), so that peers together
// cannot make the runner keep more than the budget for packets they never finish. A store holding
// nothing keeps at most kPendingKeptBytes mapped.
//
// The connections that hold the budget pay for it, not the one that finds it full, and they are
// judged by the progress of their unfinished packets, never by the time since their last byte (a
// byte every few milliseconds must not keep 40 MB of pages for good). Each connection is a
// PendingHolder; its stores name it, and it counts the bytes that arrive on it. When the budget
// refuses a connection room:
//   1. the pages other connections keep in stores holding nothing are given back;
//   2. then, when the connection asks for no more than its share (a quarter of the budget: at the
//      default budget, a whole packet at the per-connection limit) and closing others can make the
//      room, the other connections holding unfinished bytes are closed one at a time until it fits,
//      the one with the least progress first: the most pages mapped for each byte that arrived on
//      it in the recent window (kArrivalWindowUs). A connection whose packet grows at a useful rate
//      goes only after every one that trickles (a burst counts as progress until it has left the
//      window), and one asking for a small store is never refused while others hold more;
//   3. otherwise the connection asking is refused (its caller closes it, as before).
// Apart from that, the step's poll (PendingBytes_DropStalled) closes a connection whose unfinished
// packets have stalled for the connect time-out: in that time, fewer bytes arrived on it than
// 1/kProgressShare of the pages it maps. At the default time-out of 50 s a packet of 64 MB has to
// arrive at some 80 KB/s, and a peer sending a byte every 2 ms keeps at most about 400 KB. Nothing
// here allocates: the holders form an intrusive list, walked only when the budget is full and once
// a step.
//
// Stores and holders take no lock: their callers hold "SocketMutex" (NetworkManager.h), which also
// guards the list of holders. The budget's count is atomic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/PageMapping.h"

// The budget when nothing sets another: bytes of unfinished packets all connections may hold.
constexpr int64_t kPendingBudgetDefault = 256ll * 1024 * 1024;
// The most an empty store keeps mapped after PendingBuffer::trim.
constexpr int64_t kPendingKeptBytes = 65536;
// A connection may make others pay for room up to this share of the budget (a quarter).
constexpr int kPendingShares = 4;
// The recent window over which the budget compares connections' progress, in slots counted apart
// so that the count of each connection's recent bytes costs an arrival one addition.
constexpr int kArrivalSlots = 8;
constexpr int64_t kArrivalSlotUs = 250000;
constexpr int64_t kArrivalWindowUs = kArrivalSlots * kArrivalSlotUs;
// Unfinished packets progress when bytes of at least this fraction of the pages they map arrive.
constexpr int kProgressShare = 16;

// A connection as the budget sees it. Joins the list of holders when made, leaves it when
// destroyed.
class PendingHolder {
 public:
  PendingHolder();
  virtual ~PendingHolder();
  PendingHolder(const PendingHolder&) = delete;
  PendingHolder& operator=(const PendingHolder&) = delete;

  // Bytes mapped by the holder's stores (the stores keep it).
  int64_t PendingMapped() const { return m_pendingMapped; }
  // Counts bytes arrived on the connection now: the progress of its unfinished packets.
  void NoteArrival(int64_t bytes);

  // Bytes of packets, frames or messages it holds unfinished.
  virtual int64_t UnfinishedBytes() const = 0;
  // Gives back the pages of its stores that hold nothing.
  virtual void ReleaseEmptyStores() = 0;
  // Ends the connection to give its share of the budget back: one console line with the reason,
  // its stores released, and the connection closed as one that sent past the runner's limits.
  virtual void EvictPending(const char* reason) = 0;

  // While set, the holder is reading: its stores are in use, and it is never made to pay.
  bool m_pendingBusy = false;

 private:
  friend struct PendingBuffer;
  friend bool PendingBytes_MakeRoom(PendingHolder* asking, int64_t more, int64_t after);
  friend void PendingBytes_DropStalled(int64_t now, int timeoutMs);
  // Bytes that must arrive for its unfinished packets to count as progressing.
  int64_t ProgressStep() const;
  // Starts a new span of progress at now.
  void MarkProgress(int64_t now);
  // Bytes arrived in the recent window ending at now, and the span in microseconds it covers.
  int64_t RecentArrivals(int64_t now, int64_t* span);
  // Moves the window's slots on to now's, emptying those that passed.
  void AdvanceSlots(int64_t now);

  int64_t m_pendingMapped = 0;
  int64_t m_arrived = 0;       // bytes arrived on the connection, in all
  int64_t m_progressAt = 0;    // microseconds (Timing_Time) when the current span of progress began
  int64_t m_progressFrom = 0;  // m_arrived then
  int64_t m_slot = 0;          // the slot now: Timing_Time / kArrivalSlotUs at the last count
  int64_t m_recent[kArrivalSlots] = {};  // bytes arrived in slot n at [n % kArrivalSlots]
  PendingHolder* m_prevHolder = nullptr;
  PendingHolder* m_nextHolder = nullptr;
};

struct PendingBuffer {
  uint8_t* m_pBuffer = nullptr;
  int32_t m_curSize = 0;  // bytes held, at the start of the store
  int32_t m_maxSize = 0;  // bytes the store can hold
  // The connection the store belongs to: its pages count as that connection's share, and it is
  // never made to pay for its own room. Null: a store of no connection.
  PendingHolder* m_holder = nullptr;

  PendingBuffer() = default;
  explicit PendingBuffer(PendingHolder* holder) : m_holder(holder) {}
  ~PendingBuffer();
  PendingBuffer(const PendingBuffer&) = delete;
  PendingBuffer& operator=(const PendingBuffer&) = delete;

  // Makes room for at least size bytes, keeping the bytes held: twice the room it had when that is
  // more, but never past upTo unless size is (a caller that knows how long its packet will be
  // passes that, so that doubling does not take budget the packet will never use). When the budget
  // is full, other connections may pay for the room (see above). False, with the store as it was,
  // when the budget or the system refuses the room.
  bool reserve(int64_t size, int64_t upTo = INT32_MAX);
  // Keeps size bytes (which may already lie inside this store) at its start; false, holding
  // nothing, when the room is refused.
  bool store(const uint8_t* data, int size);
  // Gives back room the bytes held do not need: an empty store keeps at most kPendingKeptBytes, a
  // store holding a few bytes in a large mapping shrinks to them. Called once a read is over.
  void trim();
  void release();
  // Bytes of pages mapped for the store: what it counts against the budget.
  size_t mapped() const { return m_map.mapped(); }

 private:
  void Shrink(size_t pages);
  // Counts a change of the pages mapped against the budget and the holder's share.
  void Count(int64_t bytes);
  PageMapping m_map;
};

// The budget in bytes; a test may lower it. Stores already past a new, lower budget keep their
// bytes, but none grows until the total is back under it.
int64_t PendingBytes_Limit();
void PendingBytes_SetLimit(int64_t bytes);
// Bytes mapped by all stores of the process.
int64_t PendingBytes_Held();
// Makes the budget hold `more` bytes for `asking` (null: a store of no connection), which would
// then map `after` bytes in all: steps 1 and 2 above. True when the room is there.
bool PendingBytes_MakeRoom(PendingHolder* asking, int64_t more, int64_t after);
// Closes every connection not reading whose unfinished packets have stalled for more than
// timeoutMs milliseconds (see above). The step's poll calls it after its reads.
void PendingBytes_DropStalled(int64_t now, int timeoutMs);
