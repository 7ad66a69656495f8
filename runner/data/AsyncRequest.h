// Asynchronous requests and queued asynchronous events: the record that carries an HTTP request
// (or a ready-made event with a ds_map) from its start to its dispatch as an Other event of subtype
// 60 and above, the pending list the step's asynchronous stage walks, and the completion and
// progress hooks the platform's HTTP client calls.
//
// Records of requests are pushed at the head of the list; queued events are appended at its
// tail. The list, its records and the id counter are guarded by the recursive "HttpMutex"; the
// data-structure lock is taken inside it whenever a record's map is made, filled or destroyed.
// httpResult and HttpProgress take no lock: the client calls them on the main thread or while it
// holds "HttpMutex". Neither makes a collected value (maps and strings belong to the main thread,
// whose collector they would race): httpResult keeps the header text as plain bytes, and the step's
// asynchronous stage fills the header map from it before the completion's event.
#pragma once

#include <cstdint>

class MapShelf;
class Mutex;
struct HTTP_REQ_CONTEXT;

// Called once when the record is complete: stores the event's map handle and returns the event
// subtype (below 60 raises nothing).
typedef int (*PFN_HTTP_PROCESS)(HTTP_REQ_CONTEXT* request, void* userData, int* mapId);
// Called after the event, before the record is deleted.
typedef void (*PFN_HTTP_CLEANUP)(HTTP_REQ_CONTEXT* request);
// Called on every dispatch pass while the record is pending (derived records).
typedef void (*PFN_HTTP_POLL)(HTTP_REQ_CONTEXT* request);

constexpr int HTTP_STATUS_PENDING = 1;
constexpr int HTTP_STATUS_IN_PROGRESS = 3;
constexpr int HTTP_STATUS_FINISHED = 7;

struct HTTP_REQ_CONTEXT {
  // Under "HttpMutex" and the data-structure lock: takes the next id, makes the header map, and
  // links the record (appended when asked and the list is not empty, else pushed at the head).
  // The data block (capacity bytes, filled with 0xFF) is made only for a capacity above 0.
  HTTP_REQ_CONTEXT(const char* url, int capacity, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
                   void* userData, bool append);
  // Frees data and URL and destroys the header map; does not unlink the record.
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  // Adds each "name: value" line of the header text to the header map (the first value of a
  // name is kept); lines without ": " are ignored. Null does nothing. Main thread only.
  void SetResponseHeaders(const char* text);
  // Main thread, under "HttpMutex": fills the header map from the text httpResult kept, once.
  void TakeResponseHeaders();
  // The data length as the int that buffers, files and image decoders take: 0 without data. The
  // HTTP client's body limit keeps a delivered body well under 2 GiB.
  int DataLength() const {
    return m_pData != nullptr && m_dataLength > 0 && m_dataLength < INT32_MAX ? static_cast<int>(m_dataLength) : 0;
  }
  // The request's data arrived: some, and whole. A failed request may carry text (what came of a
  // body cut short) and still has not arrived: its event reports failure.
  bool Arrived() const { return !m_failed && m_dataLength > 0; }

  HTTP_REQ_CONTEXT* m_pNext = nullptr;
  uint8_t* m_pData = nullptr;        // the response body (memory manager)
  void* m_pUserData = nullptr;       // owned by the callbacks
  char* m_pURL = nullptr;            // owned copy; the final URL after completion
  char* m_pHeaderText = nullptr;     // the completion's header text until the map is filled (owned)
  PFN_HTTP_PROCESS m_pProcess = nullptr;
  PFN_HTTP_CLEANUP m_pCleanup = nullptr;
  PFN_HTTP_POLL m_pPoll = nullptr;
  bool m_active = true;              // the dispatcher and the progress hook skip inactive records
  bool m_failed = false;             // completed by HttpFailure
  int32_t m_status = HTTP_STATUS_PENDING;
  int32_t m_id = 0;
  int32_t m_httpStatus = 200;
  int32_t m_responseHeaders = -1;    // ds_map handle
  int32_t m_derived = 0;
  // Lengths in 64 bits: a reply's length is whatever the peer sends or claims. The HTTP client
  // ends a reply past its body limit (platform/HttpClient.h), well under 2 GiB, before it gets here.
  int64_t m_dataCapacity = 0;
  int64_t m_dataLength = 0;
  int64_t m_contentLength = -1;
  int32_t m_dataOffset = 0;          // a cloud reply: where its data starts after its description
};

extern HTTP_REQ_CONTEXT* g_pHttpHead;
// The program-wide request id counter: a record takes its value and increments it.
extern int g_HTTP_ID;
// The map of the asynchronous event being run (async_load), -1 outside one; freeing every
// container resets it.
extern int g_HTTP_AsyncLoad;
// The list's lock, created on first use.
Mutex* HttpMutex();
// Unlinks a record (the caller holds the lock); false when it is not in the list.
bool HttpRequest_Unlink(HTTP_REQ_CONTEXT* request);
// Deletes every record with its clean-up (game end).
void HttpRequest_FreeAll();

// Queues a complete event of that subtype carrying the map (and a buffer freed after the event).
void CreateAsynEventWithDSMap(int map, int subtype);
void CreateAsynEventWithDSMapAndBuffer(int map, int buffer, int subtype);
// The same for a map the shelf made (buffer -1: none): after the event the map goes back to it.
// The tag holds two names of what the event belongs to, one in each 32-bit half (0: none), by
// which DropQueuedEvents finds it.
void CreateAsynEventWithShelvedMap(int map, MapShelf* shelf, int buffer, int subtype, uint64_t tag = 0);
// Every queued event not dispatched yet whose tag holds that name (not 0), wherever it waits,
// even behind the event being dispatched, raises nothing when its turn comes; its map and buffer
// go as after any event. Takes "HttpMutex"; walks the whole list.
void DropQueuedEvents(uint32_t name);
// Destroys the map of a record's event once the event ran, as ds_map_destroy does; a queued
// event's own map from a shelf goes back to the shelf instead.
void HttpRequest_DestroyEventMap(HTTP_REQ_CONTEXT* request, int map);
int PB_DSMap(HTTP_REQ_CONTEXT* request, void* userData, int* mapId);
void PB_DSMapCleanup(HTTP_REQ_CONTEXT* request);

// The HTTP client's completion: every record of the id becomes complete with the status, a copy of
// the header text (parsed into the header map by the asynchronous stage), the final URL and a copy
// of the data, followed by a 0 byte (so the data reads as text up to its first 0 byte). Makes no
// collected value, so the client may call it from its own thread.
void httpResult(const void* data, int httpStatus, const char* headers, int id, int64_t length, const char* finalURL);
// The completion of a request that failed (no response, a transfer that stopped, a body past the
// limit or cut short): as httpResult, keeping the text given (what came of a body cut short), but
// its event reports failure ("status" -1) whatever text it carries.
void HttpFailure(const void* data, int httpStatus, const char* headers, int id, int64_t length, const char* finalURL);
// The HTTP client's progress: every active record of the id moves to receiving, counts the bytes,
// and takes the announced length (-1: none) as its content length, growing its data block to it.
void HttpProgress(int id, int64_t bytes, int64_t contentLength);

// The platform's HTTP client, set at start-up; until then requests complete at once as failures.
struct HttpClient {
  void (*get)(const char* url, int id);
  void (*post)(const char* url, const char* body, int id);
  // headers: "name: value" lines each ended by CR LF; body may be null; a body length below 0
  // means the body's string length.
  void (*request)(const char* url, const char* method, const char* headers, const void* body, int id, int bodyLength);
};
void HttpClient_Set(const HttpClient& client);
const HttpClient& HttpClient_Get();
