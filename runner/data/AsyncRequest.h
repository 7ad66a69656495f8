// The list of pending requests and queued asynchronous events that the step's asynchronous stage
// polls: HTTP and file requests (their own units fill in the callbacks) and events queued by other
// subsystems with a ds_map to deliver (CreateAsynEventWithDSMap).
//
// Requests are completed by other threads; the list and every record's flags are read and written
// only under "HttpMutex" (HttpMutex()). The step walks it on the main thread. A queued event is
// finished (done, status 7) at once: its result callback hands its map to the stage.
#pragma once

#include <cstdint>

class Mutex;
struct HTTP_REQ_CONTEXT;

// Called with the request: process (each poll while done), result (fills the map id for
// async_load and returns the event subtype; below 60 delivers nothing), clean-up (before deletion).
typedef void (*PFN_HTTP_PROCESS)(HTTP_REQ_CONTEXT* request);
typedef int (*PFN_HTTP_RESULT)(HTTP_REQ_CONTEXT* request, void* data, int* mapId);
typedef void (*PFN_HTTP_CLEANUP)(HTTP_REQ_CONTEXT* request);

// Request status values the stage acts on.
constexpr int HTTP_STATUS_IN_PROGRESS = 3;
constexpr int HTTP_STATUS_FINISHED = 7;

struct HTTP_REQ_CONTEXT {
  HTTP_REQ_CONTEXT* m_pNext = nullptr;
  bool m_done = false;
  int32_t m_status = 0;
  PFN_HTTP_PROCESS m_pProcess = nullptr;
  PFN_HTTP_RESULT m_pResult = nullptr;
  PFN_HTTP_CLEANUP m_pCleanup = nullptr;
  void* m_pData = nullptr;
  int32_t m_id = 0;
  char* m_pURL = nullptr;          // owned (memory manager)
  int64_t m_expectedLength = 0;
  int64_t m_received = 0;
  int32_t m_mapId = -1;            // the ds_map a queued event carries
  int32_t m_eventType = 0;         // the event subtype a queued event is raised with
};

// Head of the list (newest last).
extern HTTP_REQ_CONTEXT* g_pHttpHead;
// The list's lock, created on first use.
Mutex* HttpMutex();
// Appends a record to the list (under the lock).
void HttpRequest_Add(HTTP_REQ_CONTEXT* request);
// Unlinks a record (the caller holds the lock); false when it is not in the list.
bool HttpRequest_Unlink(HTTP_REQ_CONTEXT* request);
// Frees a record and its URL.
void HttpRequest_Delete(HTTP_REQ_CONTEXT* request);
// Deletes every record (shut-down and game end).
void HttpRequest_FreeAll();

// Queues an asynchronous event of the given type (Other subtype) carrying the ds_map handle; the
// step's asynchronous stage raises it and then destroys the map.
void CreateAsynEventWithDSMap(int map, int type);
