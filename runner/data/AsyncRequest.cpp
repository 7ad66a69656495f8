// Asynchronous request records, queued events and the HTTP client's hooks; see AsyncRequest.h.
#include "data/AsyncRequest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Prefetch.h"
#include "core/Thread.h"
#include "data/BufferTable.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/MapShelf.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
int g_HTTP_ID = 0;
int g_HTTP_AsyncLoad = -1;

namespace {

// The list's last request, so that appending a request (a network event, say: a busy server
// queues thousands a step) does not walk the whole list. Null when the list is empty.
HTTP_REQ_CONTEXT* s_pHttpTail = nullptr;

HttpClient g_Client{};

char* CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n + 1);
  return copy;
}

// The user data of a queued event.
struct QueuedEvent {
  int map;
  int subtype;  // 0 once dropped: raises nothing
  int buffer;
  MapShelf* shelf;  // the shelf that made the map, null when the map is destroyed after the event
  uint64_t tag;     // two names of what the event belongs to, one in each half (0: none)
};

// A queued event's record with its user data in the same block: a busy server queues thousands
// a step, and the two made and freed apart cost twice the allocator's work.
struct QueuedEventRecord final : HTTP_REQ_CONTEXT {
  QueuedEventRecord(int map, int buffer, int subtype, MapShelf* shelf, uint64_t tag)
      : HTTP_REQ_CONTEXT(nullptr, 0, PB_DSMap, PB_DSMapCleanup, &m_event, true), m_event{map, subtype, buffer, shelf, tag} {
    m_status = HTTP_STATUS_FINISHED;
  }
  QueuedEvent m_event;

  // A busy server queues thousands a step: the records deleted are kept for the next ones,
  // under the data-structure lock (which costs the game thread no locked instruction,
  // and is taken inside "HttpMutex" when a record is deleted under it).
  static void* operator new(size_t size);
  static void operator delete(void* record);
};

// The records deleted, for the next ones: pointers in an array of their own, so that taking one
// does not wait for the record (out of the cache since it went round) to read a link in it.
constexpr int kMaxFreeRecords = 16384;  // at most this many records wait (about 2 MB)
void* s_freeRecords[kMaxFreeRecords];
int s_freeRecordCount = 0;

void* QueuedEventRecord::operator new(size_t size) {
  DS_AutoMutex lock;
  if (s_freeRecordCount == 0) return ::operator new(size);
  void* record = s_freeRecords[--s_freeRecordCount];
  // The next event's record starts on its way (its lines are written, none read).
  if (s_freeRecordCount > 0) PrefetchRangeForWrite(s_freeRecords[s_freeRecordCount - 1], sizeof(QueuedEventRecord));
  return record;
}

void QueuedEventRecord::operator delete(void* record) {
  DS_AutoMutex lock;
  if (s_freeRecordCount >= kMaxFreeRecords) {
    ::operator delete(record);
    return;
  }
  s_freeRecords[s_freeRecordCount++] = record;
}

// The queued event a record carries; null for any other record (an HTTP request, a file
// request), and for a queued event's record once its clean-up ran.
QueuedEvent* QueuedEventOf(const HTTP_REQ_CONTEXT* r) {
  return r->m_pCleanup == PB_DSMapCleanup ? static_cast<QueuedEvent*>(r->m_pUserData) : nullptr;
}

void Queue(int map, int buffer, int subtype, MapShelf* shelf = nullptr, uint64_t tag = 0) {
  new QueuedEventRecord(map, buffer, subtype, shelf, tag);
}

// Every record has a response-header map, nearly always left empty: they come from a shelf.
MapShelf& HeaderMaps() {
  static MapShelf* shelf = new MapShelf(nullptr, 0);
  return *shelf;
}

// Destroys a map the runner made, when it still exists (a destroyed one is an empty slot); a
// shelf's map goes back to it.
void DestroyOwnMap(int handle, MapShelf* shelf) {
  if (shelf != nullptr) {
    shelf->Release(handle);
  } else if (DS_GetMap(handle) != nullptr) {
    DS_DestroyMapHandle(handle);
  }
}

// Starts fetching what the asynchronous stage and the clean-up touch for the next queued events:
// a busy server's events of a step were made megabytes ago, and each of those, read only when
// its turn came, kept the stage waiting on memory. Two events ahead (the record after the head)
// its map, header map and buffer objects, and the record after it; one event ahead (the head,
// whose objects came at the last call) its map's entries, whose place its map object holds.
// Under "HttpMutex" and the data-structure lock.
void PrefetchNextEvent() {
  const HTTP_REQ_CONTEXT* next = g_pHttpHead;
  if (next == nullptr) return;
  if (const QueuedEvent* event = QueuedEventOf(next)) MapShelf::PrefetchEntries(event->map);
  const HTTP_REQ_CONTEXT* after = next->m_pNext;
  if (after == nullptr) return;
  if (const HTTP_REQ_CONTEXT* third = after->m_pNext) {
    PrefetchForWrite(third);
    PrefetchForWrite(reinterpret_cast<const char*>(third) + sizeof(QueuedEventRecord) - 1);
  }
  MapShelf::PrefetchMap(after->m_responseHeaders);
  if (const QueuedEvent* event = QueuedEventOf(after)) {
    MapShelf::PrefetchMap(event->map);
    if (const IBuffer* buffer = GetIBuffer(event->buffer)) PrefetchForWrite(buffer);
  }
}

}  // namespace

Mutex* HttpMutex() {
  static Mutex* mutex = new Mutex("HttpMutex");
  return mutex;
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int capacity, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
                                   void* userData, bool append)
    : m_pUserData(userData), m_pProcess(process), m_pCleanup(cleanup) {
  Mutex_AutoLock lock(HttpMutex());
  DS_AutoMutex dsLock;
  if (capacity > 0) {
    m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    std::memset(m_pData, 0xFF, static_cast<size_t>(capacity));
    m_dataCapacity = capacity;
  }
  m_pURL = CopyText(url);
  m_id = g_HTTP_ID++;
  m_responseHeaders = HeaderMaps().Make(nullptr);
  if (append && g_pHttpHead != nullptr) {
    s_pHttpTail->m_pNext = this;
    s_pHttpTail = this;
  } else {
    m_pNext = g_pHttpHead;
    g_pHttpHead = this;
    if (m_pNext == nullptr) s_pHttpTail = this;
  }
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  Mutex_AutoLock lock(HttpMutex());
  MemoryManager::Free(m_pData);
  MemoryManager::Free(m_pURL);
  MemoryManager::Free(m_pHeaderText);
  m_pData = nullptr;
  m_pURL = nullptr;
  m_pHeaderText = nullptr;
  if (m_responseHeaders >= 0) {
    HeaderMaps().Release(m_responseHeaders);
    m_responseHeaders = -1;
  }
}

void HTTP_REQ_CONTEXT::SetResponseHeaders(const char* text) {
  if (text == nullptr) return;
  DS_AutoMutex dsLock;
  const char* p = text;
  while (*p != '\0') {
    const char* end = p + std::strcspn(p, "\r\n");
    if (end > p) {
      // A line is "name: value"; the value keeps any later ": ".
      const char* colon = nullptr;
      for (const char* c = p; c + 1 < end; ++c) {
        if (c[0] == ':' && c[1] == ' ') {
          colon = c;
          break;
        }
      }
      if (colon != nullptr) {
        char* line = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(end - p) + 1, __FILE__, __LINE__, false));
        std::memcpy(line, p, static_cast<size_t>(end - p));
        line[end - p] = '\0';
        line[colon - p] = '\0';
        AddToDsMap(m_responseHeaders, line, line + (colon - p) + 2);
        MemoryManager::Free(line);
      }
    }
    p = *end != '\0' ? end + 1 : end;
  }
}

void HTTP_REQ_CONTEXT::TakeResponseHeaders() {
  if (m_pHeaderText == nullptr) return;
  SetResponseHeaders(m_pHeaderText);
  MemoryManager::Free(m_pHeaderText);
  m_pHeaderText = nullptr;
}

bool HttpRequest_Unlink(HTTP_REQ_CONTEXT* request) {
  HTTP_REQ_CONTEXT* previous = nullptr;
  for (HTTP_REQ_CONTEXT** at = &g_pHttpHead; *at != nullptr; at = &(*at)->m_pNext) {
    if (*at != request) {
      previous = *at;
      continue;
    }
    *at = request->m_pNext;
    if (s_pHttpTail == request) s_pHttpTail = previous;
    request->m_pNext = nullptr;
    return true;
  }
  return false;
}

void HttpRequest_FreeAll() {
  Mutex_AutoLock lock(HttpMutex());
  while (g_pHttpHead != nullptr) {
    HTTP_REQ_CONTEXT* request = g_pHttpHead;
    g_pHttpHead = request->m_pNext;
    if (request->m_pCleanup != nullptr) request->m_pCleanup(request);
    delete request;
  }
  s_pHttpTail = nullptr;
}

// ---- Queued events ----

void CreateAsynEventWithDSMap(int map, int subtype) { Queue(map, -1, subtype); }

void CreateAsynEventWithDSMapAndBuffer(int map, int buffer, int subtype) { Queue(map, buffer, subtype); }

void CreateAsynEventWithShelvedMap(int map, MapShelf* shelf, int buffer, int subtype, uint64_t tag) {
  Queue(map, buffer, subtype, shelf, tag);
}

void DropQueuedEvents(uint32_t name) {
  Mutex_AutoLock lock(HttpMutex());
  for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) {
    QueuedEvent* event = QueuedEventOf(r);
    if (event == nullptr) continue;
    const uint64_t tag = event->tag;
    if (static_cast<uint32_t>(tag) == name || static_cast<uint32_t>(tag >> 32) == name) event->subtype = 0;
  }
}

void HttpRequest_DestroyEventMap(HTTP_REQ_CONTEXT* request, int map) {
  if (const QueuedEvent* event = QueuedEventOf(request)) {
    if (event->shelf != nullptr && event->map == map) {
      event->shelf->Release(map);
      return;
    }
  }
  DestroyDsMap(map);
}

int PB_DSMap(HTTP_REQ_CONTEXT*, void* userData, int* mapId) {
  auto* event = static_cast<QueuedEvent*>(userData);
  // A dropped event raises nothing; the dispatcher still lets its map go.
  *mapId = event->map;
  return event->subtype;
}

void PB_DSMapCleanup(HTTP_REQ_CONTEXT* request) {
  auto* event = static_cast<QueuedEvent*>(request->m_pUserData);
  if (event == nullptr) return;
  PrefetchNextEvent();
  // The dispatcher destroyed the map after the event; a destroyed map is an empty slot here.
  DestroyOwnMap(event->map, event->shelf);
  if (event->buffer >= 0) FreeIBuffer(event->buffer);
  // The user data lives in the record's own block and goes with it.
  request->m_pUserData = nullptr;
}

// ---- The HTTP client's hooks ----

namespace {

// Every record of the id completes with the reply; failed marks it as a request that failed.
void CompleteRecords(const void* data, int httpStatus, const char* headers, int id, int64_t length, const char* finalURL,
                     bool failed) {
  for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) {
    if (r->m_id != id) continue;
    r->m_status = HTTP_STATUS_FINISHED;
    r->m_failed = failed;
    r->m_httpStatus = httpStatus;
    // A second completion of the same record replaces the first's text.
    MemoryManager::Free(r->m_pHeaderText);
    r->m_pHeaderText = CopyText(headers);
    if (finalURL != nullptr) {
      MemoryManager::Free(r->m_pURL);
      r->m_pURL = CopyText(finalURL);
    }
    if (data != nullptr && length >= 0) {
      // Room for the bytes and the 0 byte behind them.
      if (r->m_dataCapacity <= length || r->m_pData == nullptr) {
        MemoryManager::Free(r->m_pData);
        r->m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
      }
      std::memcpy(r->m_pData, data, static_cast<size_t>(length));
      r->m_pData[length] = 0;
      r->m_dataCapacity = length;
      r->m_dataLength = length;
    } else {
      // No data delivered: whatever progress counted never reached the record's block.
      r->m_dataLength = 0;
    }
  }
}

}  // namespace

void httpResult(const void* data, int httpStatus, const char* headers, int id, int64_t length, const char* finalURL) {
  CompleteRecords(data, httpStatus, headers, id, length, finalURL, false);
}

void HttpFailure(const void* data, int httpStatus, const char* headers, int id, int64_t length, const char* finalURL) {
  CompleteRecords(data, httpStatus, headers, id, length, finalURL, true);
}

void HttpProgress(int id, int64_t bytes, int64_t contentLength) {
  for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) {
    if (r->m_id != id || !r->m_active) continue;
    if (r->m_status == HTTP_STATUS_PENDING) r->m_status = HTTP_STATUS_IN_PROGRESS;
    r->m_dataLength += bytes;
    if (contentLength < 0) continue;
    r->m_contentLength = contentLength;
    // The block grows toward the content length with the bytes that arrived (at least twofold, up
    // to the content length), never to a length the response only claims.
    const int64_t need = std::min(r->m_dataLength, contentLength);
    if (r->m_dataCapacity < need) {
      const int64_t size = std::min(std::max(need, 2 * r->m_dataCapacity), contentLength);
      auto* grown = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
      const int64_t keep = std::min(r->m_dataLength, r->m_dataCapacity);
      if (r->m_pData != nullptr && keep > 0) std::memcpy(grown, r->m_pData, static_cast<size_t>(keep));
      MemoryManager::Free(r->m_pData);
      r->m_pData = grown;
      r->m_dataCapacity = size;
    }
  }
}

void HttpClient_Set(const HttpClient& client) { g_Client = client; }

const HttpClient& HttpClient_Get() { return g_Client; }
