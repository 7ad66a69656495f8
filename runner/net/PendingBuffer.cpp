// The stores of unfinished packets, their shared budget and the connections that hold it. See
// PendingBuffer.h.
#include "net/PendingBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/Sanitizer.h"
#include "core/Timing.h"
#include "net/NetworkManager.h"

namespace {

// Under AddressSanitizer the pages past a store's room are marked, so that a read or write past
// m_maxSize is caught as it would be in a memory-manager block.
void MarkRoom(uint8_t* base, size_t room, size_t mapped) {
  QZ_UnpoisonRegion(base, room);
  QZ_PoisonRegion(base + room, mapped - room);
}

std::atomic<int64_t> g_limit{kPendingBudgetDefault};
std::atomic<int64_t> g_held{0};

// Every holder alive, in the order they were made (under "SocketMutex").
PendingHolder* g_firstHolder = nullptr;

// Room all connections waiting for it wait for, and the last place given in their line.
std::atomic<int64_t> g_awaited{0};
uint64_t g_lastTicket = 0;

// Counts more bytes against the budget, less the room kept for others; false, counting nothing,
// when they would pass it.
bool TakeBudget(int64_t bytes, int64_t kept = 0) {
  int64_t held = g_held.load(std::memory_order_relaxed);
  do {
    if (held + kept + bytes > g_limit.load(std::memory_order_relaxed)) return false;
  } while (!g_held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

// The length of a slot of the progress window, in microseconds.
std::atomic<int64_t> g_slotUs{kProgressPeriodDefault / kProgressSlots};

// Where a slot of the progress window counts its bytes.
int SlotIndex(int64_t slot) { return static_cast<int>(((slot % kProgressSlots) + kProgressSlots) % kProgressSlots); }

int64_t SlotUs() { return g_slotUs.load(std::memory_order_relaxed); }

void GiveBudget(int64_t bytes) { g_held.fetch_sub(bytes, std::memory_order_relaxed); }

bool Fits(int64_t more, int64_t kept) {
  return g_held.load(std::memory_order_relaxed) + kept + more <= g_limit.load(std::memory_order_relaxed);
}

}  // namespace

int64_t PendingBytes_Limit() { return g_limit.load(std::memory_order_relaxed); }
void PendingBytes_SetLimit(int64_t bytes) { g_limit.store(bytes, std::memory_order_relaxed); }
int64_t PendingBytes_Held() { return g_held.load(std::memory_order_relaxed); }
int64_t PendingBytes_ProgressPeriod() { return SlotUs() * kProgressSlots; }

void PendingBytes_SetProgressPeriod(int64_t microseconds) {
  SOCKET_AutoMutex lock;
  g_slotUs.store(std::max<int64_t>(microseconds / kProgressSlots, 1), std::memory_order_relaxed);
  // Slots counted at the old length mean nothing at the new one.
  const int64_t now = Timing_Time();
  for (PendingHolder* h = g_firstHolder; h != nullptr; h = h->m_nextHolder) {
    for (int64_t& bytes : h->m_grown) bytes = 0;
    h->m_slot = now / SlotUs();
    h->m_holdingSince = now;
  }
}

// ---- Holders ----

PendingHolder::PendingHolder() : m_holdingSince(Timing_Time()), m_slot(m_holdingSince / SlotUs()) {
  SOCKET_AutoMutex lock;
  m_nextHolder = g_firstHolder;
  if (g_firstHolder != nullptr) g_firstHolder->m_prevHolder = this;
  g_firstHolder = this;
}

PendingHolder::~PendingHolder() {
  SOCKET_AutoMutex lock;
  StopAwaitingRoom();
  if (m_prevHolder != nullptr) m_prevHolder->m_nextHolder = m_nextHolder;
  if (m_nextHolder != nullptr) m_nextHolder->m_prevHolder = m_prevHolder;
  if (g_firstHolder == this) g_firstHolder = m_nextHolder;
}

void PendingHolder::AwaitRoom(int64_t bytes) {
  if (m_roomAwaited == 0) m_awaitTicket = ++g_lastTicket;
  g_awaited.fetch_add(bytes - m_roomAwaited, std::memory_order_relaxed);
  m_roomAwaited = bytes;
}

void PendingHolder::StopAwaitingRoom() {
  g_awaited.fetch_sub(m_roomAwaited, std::memory_order_relaxed);
  m_roomAwaited = 0;
}

int64_t PendingBytes_RoomKeptFrom(const PendingHolder* holder) {
  const int64_t all = g_awaited.load(std::memory_order_relaxed);
  if (all == 0 || holder == nullptr) return all;
  // A rest is drained without the peer and gives its pages back: it never waits behind anyone.
  if (holder->HoldsRest() && !holder->AwaitsRoom()) return 0;
  int64_t kept = 0;
  for (const PendingHolder* h = g_firstHolder; h != nullptr; h = h->m_nextHolder) {
    if (h != holder && h->AwaitsRoom() && (!holder->AwaitsRoom() || h->m_awaitTicket < holder->m_awaitTicket)) {
      kept += h->m_roomAwaited;
    }
  }
  return kept;
}

bool PendingBytes_OthersAwaitRoom(const PendingHolder* holder) {
  return g_awaited.load(std::memory_order_relaxed) > (holder != nullptr ? holder->m_roomAwaited : 0);
}

void PendingHolder::NoteProgress(int64_t bytes) {
  if (bytes <= 0) return;
  AdvanceSlots(Timing_Time());
  m_grown[SlotIndex(m_slot)] += bytes;
}

void PendingHolder::AdvanceSlots(int64_t now) {
  const int64_t slot = now / SlotUs();
  if (slot == m_slot) return;
  if (slot < m_slot) {
    // The clock's origin was set again (Timing_Init): nothing counted is in the window any more.
    for (int64_t& bytes : m_grown) bytes = 0;
  }
  for (int64_t s = m_slot + 1; s <= slot && s <= m_slot + kProgressSlots; ++s) m_grown[SlotIndex(s)] = 0;
  m_slot = slot;
}

int64_t PendingHolder::Progress(int64_t now, int64_t* span) {
  AdvanceSlots(now);
  int64_t sum = 0;
  for (const int64_t bytes : m_grown) sum += bytes;
  // The oldest slot counted began this long ago (slots before the holder was made hold nothing).
  *span = now - (m_slot - (kProgressSlots - 1)) * SlotUs();
  return sum;
}

bool PendingBytes_MakeRoom(PendingHolder* asking, int64_t more, int64_t after, int64_t wanted) {
  const auto others = [asking](auto&& each) {
    for (PendingHolder* h = g_firstHolder; h != nullptr; h = h->m_nextHolder) {
      if (h != asking && !h->m_pendingBusy && h->m_pendingMapped > 0) each(h);
    }
  };
  // Pages kept by stores that hold nothing cost nobody anything to give back.
  others([](PendingHolder* h) {
    if (h->UnfinishedBytes() == 0) h->ReleaseEmptyStores();
  });
  const int64_t kept = PendingBytes_RoomKeptFrom(asking);
  if (Fits(more, kept)) return true;
  const int64_t limit = g_limit.load(std::memory_order_relaxed);
  const int64_t share = limit / kPendingShares;
  if (after > share) return false;
  // Who may be closed for room: connections holding unfinished bytes that do not wait for room
  // themselves, and those resting on more than their share. Rests within it are drained by the
  // steps to come, without the peer.
  const auto takeable = [share](const PendingHolder* h) {
    if (h->AwaitsRoom()) return false;
    return h->UnfinishedBytes() > 0 || (h->HoldsRest() && h->m_pendingMapped > share);
  };
  int64_t closable = 0, resting = 0;
  others([&](PendingHolder* h) {
    if (takeable(h)) {
      closable += h->m_pendingMapped;
    } else if (h->HoldsRest() && !h->AwaitsRoom()) {
      resting += h->m_pendingMapped;
    }
  });
  const int64_t held = g_held.load(std::memory_order_relaxed);
  // Room that rests will give back is waited for rather than taken from anyone: the whole of what
  // the connection wants when they can give that. Nobody is closed for room that closing
  // everybody else would not make.
  const auto wait = [&](int64_t closed) {
    if (asking == nullptr || resting == 0 || held - closed - resting + kept + more > limit) return false;
    const bool whole = wanted > more && held - closed - resting + kept + wanted <= limit;
    asking->AwaitRoom(whole ? wanted : more);
    return true;
  };
  if (wait(0)) return false;
  if (held - closable + kept + more > limit) {
    wait(closable);
    return false;
  }
  const int64_t now = Timing_Time();
  while (!Fits(more, kept)) {
    // The slowest: the least progress for the time it has held unfinished bytes (its bytes over
    // that span, at most the window), so that neither a burst just before the ask nor a short life
    // counts for more than the pace it shows; of those alike, the one mapping the most pages.
    PendingHolder* victim = nullptr;
    int64_t victimGrown = 0, victimSpan = 0;
    others([&](PendingHolder* h) {
      if (!takeable(h)) return;
      int64_t span = 0;
      const int64_t grown = h->Progress(now, &span);
      span = std::clamp<int64_t>(now - h->m_holdingSince, std::min(SlotUs(), span), span);
      // grown / span against victimGrown / victimSpan, without dividing.
      const double mine = static_cast<double>(grown) * static_cast<double>(victimSpan);
      const double theirs = static_cast<double>(victimGrown) * static_cast<double>(span);
      if (victim == nullptr || mine < theirs || (mine == theirs && h->m_pendingMapped > victim->m_pendingMapped)) {
        victim = h;
        victimGrown = grown;
        victimSpan = span;
      }
    });
    if (victim == nullptr) return false;
    char reason[256];
    std::snprintf(reason, sizeof reason,
                  "its unfinished packets grew by %lld bytes in the last %lld ms and hold %lld bytes of pages, the "
                  "least progress of the connections holding the budget, and it made room for another connection's",
                  static_cast<long long>(victimGrown), static_cast<long long>(victimSpan / 1000),
                  static_cast<long long>(victim->m_pendingMapped));
    victim->EvictPending(reason);
    if (victim->m_pendingMapped > 0) return false;  // a holder that keeps its pages would be picked again
  }
  return true;
}

void PendingBytes_DropStalled(int64_t now) {
  for (PendingHolder* h = g_firstHolder; h != nullptr; h = h->m_nextHolder) {
    if (h->m_pendingBusy) continue;
    // A connection holding nothing unfinished starts holding afresh from here, and its progress
    // is counted from here: it is judged by the pace of what it holds now. One waiting for room
    // starts afresh once it has it, its progress so far kept.
    if (h->UnfinishedBytes() == 0 || h->AwaitsRoom() || h->m_holdingSince > now) {
      if (h->UnfinishedBytes() == 0 && !h->AwaitsRoom()) {
        for (int64_t& bytes : h->m_grown) bytes = 0;
      }
      h->m_holdingSince = now;
      continue;
    }
    int64_t span = 0;
    const int64_t grown = h->Progress(now, &span);
    // Judged only once it has held through the whole window, so that the bytes counted are all
    // of the packets it holds and span a whole period.
    if (h->m_holdingSince > now - span || grown * kStallShare >= h->m_pendingMapped) continue;
    char reason[256];
    std::snprintf(reason, sizeof reason,
                  "its unfinished packets (%lld bytes) stalled: they grew by %lld bytes in the last %lld ms, under "
                  "1/%d of the %lld bytes of pages they hold",
                  static_cast<long long>(h->UnfinishedBytes()), static_cast<long long>(grown),
                  static_cast<long long>(span / 1000), kStallShare, static_cast<long long>(h->m_pendingMapped));
    h->EvictPending(reason);
  }
}

// ---- Stores ----

PendingBuffer::~PendingBuffer() { release(); }

void PendingBuffer::Count(int64_t bytes) {
  if (m_holder != nullptr) m_holder->m_pendingMapped += bytes;
}

bool PendingBuffer::reserve(int64_t size, int64_t upTo) {
  if (size <= m_maxSize) return true;
  if (size > INT32_MAX) return false;
  const size_t mapped = m_map.mapped();
  const bool awaiting = m_holder != nullptr && m_holder->AwaitsRoom();
  // A connection that waited for room takes all it waited for at once, so that it does not wait
  // again for the rest of its packet.
  int64_t grown = std::min<int64_t>(
      std::max(size, awaiting ? static_cast<int64_t>(mapped) + m_holder->m_roomAwaited
                              : std::min(2 * static_cast<int64_t>(m_maxSize), upTo)),
      INT32_MAX);
  size_t pages = PageMapping::PageRounded(static_cast<size_t>(grown));
  if (pages > mapped) {
    const int64_t kept = PendingBytes_RoomKeptFrom(m_holder);
    int64_t more = static_cast<int64_t>(pages - mapped);
    if (!TakeBudget(more, kept)) {
      // Near the budget the store grows by what it needs, not twofold: only bytes that would
      // really pass the budget refuse the room, and others pay only for those.
      const int64_t wanted = static_cast<int64_t>(PageMapping::PageRounded(static_cast<size_t>(
                                 std::min<int64_t>(std::max(size, upTo), INT32_MAX)))) - static_cast<int64_t>(mapped);
      grown = size;
      pages = std::max(PageMapping::PageRounded(static_cast<size_t>(grown)), mapped);
      more = static_cast<int64_t>(pages - mapped);
      const int64_t mine = m_holder != nullptr ? m_holder->m_pendingMapped : static_cast<int64_t>(mapped);
      // What it waits for, should it wait: its whole packet, within its share.
      const int64_t share = PendingBytes_Limit() / kPendingShares;
      const int64_t whole = std::max(more, std::min(wanted, share - mine));
      if (!TakeBudget(more, kept) &&
          !(PendingBytes_MakeRoom(m_holder, more, mine + more, whole) && TakeBudget(more, kept))) {
        return false;
      }
    }
    if (m_pBuffer != nullptr) MarkRoom(m_pBuffer, mapped, mapped);  // the old place's marks go
    if (!m_map.Resize(pages)) {
      GiveBudget(more);
      if (m_pBuffer != nullptr) MarkRoom(m_pBuffer, static_cast<size_t>(m_maxSize), mapped);
      return false;
    }
    Count(more);
    m_pBuffer = m_map.data();
  }
  m_maxSize = static_cast<int32_t>(grown);
  MarkRoom(m_pBuffer, static_cast<size_t>(m_maxSize), m_map.mapped());
  if (m_holder != nullptr) m_holder->StopAwaitingRoom();
  return true;
}

bool PendingBuffer::store(const uint8_t* data, int size) {
  if (data != m_pBuffer) {
    // The bytes may lie inside this store already (a packet's tail behind one delivered): keep an
    // offset across the growth, which may move the store, and move them with memmove.
    const bool inside = m_pBuffer != nullptr && data > m_pBuffer && data < m_pBuffer + m_maxSize;
    const ptrdiff_t offset = inside ? data - m_pBuffer : 0;
    if (!reserve(size)) {
      m_curSize = 0;
      return false;
    }
    std::memmove(m_pBuffer, inside ? m_pBuffer + offset : data, static_cast<size_t>(size));
  }
  m_curSize = size;
  return true;
}

void PendingBuffer::trim() {
  if (m_map.mapped() <= static_cast<size_t>(kPendingKeptBytes)) return;
  if (m_curSize == 0) {
    release();
    return;
  }
  const size_t needed = PageMapping::PageRounded(static_cast<size_t>(m_curSize));
  if (needed * 2 <= m_map.mapped()) Shrink(needed);
}

void PendingBuffer::Shrink(size_t pages) {
  // Shrinking a mapping happens in place: the bytes held stay where they are.
  const size_t mapped = m_map.mapped();
  MarkRoom(m_pBuffer, mapped, mapped);
  if (!m_map.Resize(pages)) {
    MarkRoom(m_pBuffer, static_cast<size_t>(m_maxSize), mapped);
    return;
  }
  const int64_t freed = static_cast<int64_t>(mapped - m_map.mapped());
  GiveBudget(freed);
  Count(-freed);
  m_maxSize = static_cast<int32_t>(std::min<size_t>(m_map.mapped(), INT32_MAX));
  MarkRoom(m_pBuffer, static_cast<size_t>(m_maxSize), m_map.mapped());
}

void PendingBuffer::release() {
  const size_t mapped = m_map.mapped();
  if (m_pBuffer != nullptr) {
    MarkRoom(m_pBuffer, mapped, mapped);  // the pages may be mapped again for anything
    m_map.Release();
    GiveBudget(static_cast<int64_t>(mapped));
    Count(-static_cast<int64_t>(mapped));
  }
  m_pBuffer = nullptr;
  m_curSize = m_maxSize = 0;
}
