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
// judged by the progress of their unfinished packets: the bytes that grow a packet's, frame's or
// message's data (PendingHolder::NoteProgress). Pings, pongs, control frames, empty frames and the
// headers of frames that carry no data are not progress, so a peer cannot keep its pages with
// them, and neither is the time since the last byte (a byte every few milliseconds must not keep
// 40 MB of pages for good). Each connection is a PendingHolder; its stores name it, and its
// readers count the progress of its packets in a window of the last progress period
// (PendingBytes_ProgressPeriod, 64 s unless a test sets another; the game's connect time-out has
// nothing to do with it). When the budget refuses a connection room:
//   1. the pages other connections keep in stores holding nothing are given back;
//   2. then, when the connection asks for no more than its share (a quarter of the budget: at the
//      default budget, a whole packet at the per-connection limit) and closing others can make the
//      room, the other connections holding unfinished bytes are closed one at a time until it fits,
//      the slowest first: the least progress for the time it has held unfinished bytes (bytes over
//      the span it has held them, at most the window; of equals, the most pages). Neither a burst
//      nor youth chooses: to have a connection closed that uploads steadily, each connection ranked
//      before it must have grown its packets as fast over the whole time it has held them; one
//      asking for a small store is never refused while others hold more;
//   3. otherwise, when the room is held by rests waiting for the game (complete messages whose
//      packets are handed on a bounded number a step, which cost the peer nothing more to keep),
//      the connection asking waits for them: its reader stops and reads nothing more, its bytes
//      waiting in the system's buffer, until the room is free, meanwhile neither stalled nor
//      ranked. The room it waits for (its whole packet, up to its share) is kept for it: no
//      connection but one draining its rest grows into it meanwhile, and a connection whose rest
//      has just been handed on stops reading for the step, so that its pages go back before its
//      next message. A rest is kept only up to its connection's share: a connection resting on
//      more may be closed for room like one holding unfinished bytes;
//   4. otherwise the connection asking is refused (its caller closes it, as before).
// Apart from that, the step's poll (PendingBytes_DropStalled) closes a connection that has held
// unfinished bytes for a whole period in which its packets grew by less than 1/kStallShare of the
// pages they map: at that pace its pages would take over an hour to fill. A packet of 64 MB then
// has to grow by 16 KB/s, a quarter of what a slow upload of 64 KB/s makes; a peer sending a byte
// every 2 ms keeps at most about 2 MB, and one sending a byte every few seconds is closed after a
// period. Nothing here allocates: the holders form an intrusive list, walked only when the budget
// is full and once a step.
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
// The progress period when nothing sets another: the window over which connections' progress is
// compared and judged, in microseconds. It is counted in slots, so that noting progress costs one
// addition; the window is the slot now and the kProgressSlots - 1 before it.
constexpr int64_t kProgressPeriodDefault = 64ll * 1000 * 1000;
constexpr int kProgressSlots = 32;
// Unfinished packets have stalled when, over a whole period, they grew by less than this fraction
// of the pages they map.
constexpr int kStallShare = 64;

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
  // Counts bytes that grew the data of its unfinished packets, frames or messages now (nothing for
  // bytes of 0 or less). Its readers call it with the payload bytes as they arrive, each byte once.
  void NoteProgress(int64_t bytes);

  // Bytes of packets, frames or messages it holds unfinished.
  virtual int64_t UnfinishedBytes() const = 0;
  // Gives back the pages of its stores that hold nothing.
  virtual void ReleaseEmptyStores() = 0;
  // Ends the connection to give its share of the budget back: one console line with the reason,
  // its stores released, and the connection closed as one that sent past the runner's limits.
  virtual void EvictPending(const char* reason) = 0;
  // Whether its stores keep a rest of what it read for the game to take (packets handed on a
  // bounded number a step), which it drains without the peer.
  virtual bool HoldsRest() const = 0;

  // Whether it waits for room the budget will have once rests are handed on: a reserve of its
  // stores gave false without ending it, and its reader reads nothing more until one succeeds.
  bool AwaitsRoom() const { return m_roomAwaited > 0; }
  // It waits no longer (it ended).
  void StopAwaitingRoom();

  // While set, the holder is reading: its stores are in use, and it is never made to pay.
  bool m_pendingBusy = false;

 private:
  friend struct PendingBuffer;
  friend bool PendingBytes_MakeRoom(PendingHolder* asking, int64_t more, int64_t after, int64_t wanted);
  friend void PendingBytes_DropStalled(int64_t now);
  friend void PendingBytes_SetProgressPeriod(int64_t microseconds);
  friend bool PendingBytes_OthersAwaitRoom(const PendingHolder* holder);
  friend int64_t PendingBytes_RoomKeptFrom(const PendingHolder* holder);
  void AwaitRoom(int64_t bytes);
  // Bytes of progress in the window ending at now, and the span in microseconds it covers (the
  // same for every holder at the same now).
  int64_t Progress(int64_t now, int64_t* span);
  // Moves the window's slots on to now's, emptying those that passed.
  void AdvanceSlots(int64_t now);

  int64_t m_pendingMapped = 0;
  // Microseconds (Timing_Time) since when it has held unfinished bytes, as the step's poll saw.
  int64_t m_holdingSince = 0;
  int64_t m_slot = 0;  // the slot now: Timing_Time / the slot's length at the last count
  int64_t m_grown[kProgressSlots] = {};  // bytes of progress in slot n at [n % kProgressSlots]
  // Bytes of room it waits for (0: none), and its place in the line of those waiting.
  int64_t m_roomAwaited = 0;
  uint64_t m_awaitTicket = 0;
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
// then map `after` bytes in all: steps 1 to 3 above. True when the room is there; false when it is
// refused or, with asking waiting for it (AwaitsRoom), not there yet.
// When asking would wait, it waits for `wanted` bytes (its whole packet) where rests can free them.
bool PendingBytes_MakeRoom(PendingHolder* asking, int64_t more, int64_t after, int64_t wanted = 0);
// Bytes of room kept from holder (null: a store of no connection) for connections waiting ahead
// of it; none for a connection draining its rest.
int64_t PendingBytes_RoomKeptFrom(const PendingHolder* holder);
// Whether connections other than holder wait for room (AwaitsRoom).
bool PendingBytes_OthersAwaitRoom(const PendingHolder* holder);
// The progress period in microseconds; a test may shorten it (every holder's count starts again).
int64_t PendingBytes_ProgressPeriod();
void PendingBytes_SetProgressPeriod(int64_t microseconds);
// Closes every connection not reading whose unfinished packets have stalled over the last progress
// period (see above). The step's poll calls it after its reads.
void PendingBytes_DropStalled(int64_t now);
