// Shared by the networking fuzz targets: takes every queued asynchronous event as the step would
// (its map destroyed, its buffer freed), so that a long run does not pile them up.
#pragma once

#include "core/Thread.h"
#include "data/AsyncRequest.h"

inline void DrainNetworkEvents() {
  Mutex_AutoLock lock(HttpMutex());
  while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
    HttpRequest_Unlink(r);
    int map = -1;
    r->m_pProcess(r, r->m_pUserData, &map);
    if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
    delete r;
  }
}
