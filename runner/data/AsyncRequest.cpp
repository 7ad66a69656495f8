// The pending request list; see AsyncRequest.h.
#include "data/AsyncRequest.h"

#include "core/MemoryManager.h"
#include "core/Thread.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;

namespace {

int g_nextRequestId = 0;

// A queued event is finished as soon as it is queued: it hands over its map and type.
int QueuedEventResult(HTTP_REQ_CONTEXT* request, void*, int* mapId) {
  *mapId = request->m_mapId;
  return request->m_eventType;
}

}  // namespace

Mutex* HttpMutex() {
  static Mutex* mutex = new Mutex("HttpMutex");
  return mutex;
}

void HttpRequest_Add(HTTP_REQ_CONTEXT* request) {
  Mutex_AutoLock lock(HttpMutex());
  request->m_pNext = nullptr;
  HTTP_REQ_CONTEXT** at = &g_pHttpHead;
  while (*at != nullptr) at = &(*at)->m_pNext;
  *at = request;
}

bool HttpRequest_Unlink(HTTP_REQ_CONTEXT* request) {
  for (HTTP_REQ_CONTEXT** at = &g_pHttpHead; *at != nullptr; at = &(*at)->m_pNext) {
    if (*at != request) continue;
    *at = request->m_pNext;
    request->m_pNext = nullptr;
    return true;
  }
  return false;
}

void HttpRequest_Delete(HTTP_REQ_CONTEXT* request) {
  MemoryManager::Free(request->m_pURL);
  delete request;
}

void HttpRequest_FreeAll() {
  Mutex_AutoLock lock(HttpMutex());
  while (g_pHttpHead != nullptr) {
    HTTP_REQ_CONTEXT* request = g_pHttpHead;
    g_pHttpHead = request->m_pNext;
    if (request->m_pCleanup != nullptr) request->m_pCleanup(request);
    HttpRequest_Delete(request);
  }
}

void CreateAsynEventWithDSMap(int map, int type) {
  auto* request = new HTTP_REQ_CONTEXT();
  request->m_id = g_nextRequestId++;
  request->m_done = true;
  request->m_status = HTTP_STATUS_FINISHED;
  request->m_pResult = QueuedEventResult;
  request->m_mapId = map;
  request->m_eventType = type;
  HttpRequest_Add(request);
}
