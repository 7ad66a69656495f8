// The HTTP side of the file family: LoadSave's request entries, the completion callbacks that
// build the events' maps, and the http_* built-ins. See AsyncRequest.h and Function_File.h.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "core/WorldConstants.h"
#include "data/AsyncRequest.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Function_File.h"
#include "data/LoadSave.h"

namespace {

constexpr int kRequestCapacity = 0x20000;
// In the key, number and text triples passed to CreateDsMap, this null goes with an entry given as
// a number, while a text entry is given 0.0 as its number.
constexpr const char* kNoText = nullptr;

HTTP_REQ_CONTEXT* NewRequest(const char* url, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup, void* userData) {
  // Every request gets the same capacity; only the new context's id is used by the callers here.
  return new HTTP_REQ_CONTEXT(url, kRequestCapacity, process, cleanup, userData, false);
}

// Without a client a request ends at once as a transport failure.
void Fail(int id) {
  // httpResult runs under the HTTP mutex, with no data, length 0 and the request's id.
  Mutex_AutoLock lock(HttpMutex());
  httpResult(nullptr, 0, "", id, 0, nullptr);
}

// 0 when the reply arrived in full, else -1.
double Status(const HTTP_REQ_CONTEXT* r) { return r->Arrived() ? 0.0 : -1.0; }
// Gives "" for a request without a URL.
const char* Url(const HTTP_REQ_CONTEXT* r) { return r->m_pURL != nullptr ? r->m_pURL : ""; }

int HttpRequestCallback(HTTP_REQ_CONTEXT* r, void* userData, int* mapId) {
  // The body as text, up to its first 0 byte: the completion keeps a 0 byte behind the data, so
  // the text is read where it lies.
  const char* body = r->DataLength() > 0 ? reinterpret_cast<const char*>(r->m_pData) : "";
  *mapId = CreateDsMap(6, "id", static_cast<double>(r->m_id), kNoText, "url", 0.0, Url(r), "result", 0.0, body,
                       "http_status", static_cast<double>(r->m_httpStatus), kNoText, "response_headers",
                       static_cast<double>(r->m_responseHeaders), kNoText, "status", Status(r), kNoText);
  // The user data is freed, then cleared so the context no longer points at it.
  MemoryManager::Free(userData);
  r->m_pUserData = nullptr;
  return ev_async_web;
}

int HttpBufferRequestCallback(HTTP_REQ_CONTEXT* r, void* userData, int* mapId) {
  // The buffer number travels inside the user-data pointer, as packed in F_HttpRequest.
  const int number = static_cast<int>(reinterpret_cast<intptr_t>(userData));
  double position = 0;
  if (IBuffer* b = GetIBuffer(number)) {
    if (const int length = r->DataLength(); length > 0) {
      // The reply is written at the buffer's seek position; grow buffers, and any buffer of size
      // 0, may be enlarged, and wrap buffers wrap.
      int end = IBuffer::CopyMemoryToBuffer(b, r->m_pData, length, 0, length, b->m_Seek,
                                            b->m_Type == eBuffer_Format_Grow || b->m_Size == 0,
                                            b->m_Type == eBuffer_Format_Wrap, false);
      // A negative end leaves the seek where it was.
      if (end >= 0) b->m_Seek = end;
    }
    // The map's result is the seek after the copy: a seek of 10 plus a 100-byte reply whose end is
    // returned as 110 gives 110.
    position = b->m_Seek;
    if (b->m_RefCount <= 0) dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
    // Releases the reference F_HttpRequest took before sending.
    --b->m_RefCount;
  }
  *mapId = CreateDsMap(8, "id", static_cast<double>(r->m_id), kNoText, "url", 0.0, Url(r), "result", position, kNoText,
                       "http_status", static_cast<double>(r->m_httpStatus), kNoText, "response_headers",
                       static_cast<double>(r->m_responseHeaders), kNoText, "contentLength",
                       static_cast<double>(r->m_dataLength), kNoText, "sizeDownloaded",
                       static_cast<double>(r->m_dataLength), kNoText, "status", Status(r), kNoText);
  return ev_async_web;
}

int HttpGetFileCallback(HTTP_REQ_CONTEXT* r, void* userData, int* mapId) {
  auto* target = static_cast<char*>(userData);
  // A body cut short is not the file: nothing is written.
  const bool written =
      r->Arrived() && r->DataLength() > 0 && LoadSave::_WriteFileAt(target, r->m_pData, r->DataLength());
  *mapId = CreateDsMap(6, "id", static_cast<double>(r->m_id), kNoText, "url", 0.0, Url(r), "result", 0.0, target,
                       "http_status", static_cast<double>(r->m_httpStatus), kNoText, "response_headers",
                       static_cast<double>(r->m_responseHeaders), kNoText, "status", written ? 0.0 : -1.0, kNoText);
  // Frees the path copy that F_HttpGetFile allocated.
  MemoryManager::Free(target);
  r->m_pUserData = nullptr;
  return ev_async_web;
}

bool GoodScheme(const char* url) { return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0; }

// The id the next record takes.
int NextId() {
  Mutex_AutoLock lock(HttpMutex());
  // The built-ins return this id before calling HTTP_*, relying on the next NewRequest taking it.
  return g_HTTP_ID;
}

}  // namespace

// ---- LoadSave's request entries ----

void LoadSave::HTTP_Get(const char* url, int, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup, void* userData) {
  // The request is created before the client is looked up, so even without a client its id gets a
  // failed completion.
  const int id = NewRequest(url, process, cleanup, userData)->m_id;
  if (HttpClient_Get().get != nullptr) HttpClient_Get().get(url, id);
  else Fail(id);
}

void LoadSave::HTTP_Post(const char* url, const char* body, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
                         void* userData) {
  const int id = NewRequest(url, process, cleanup, userData)->m_id;
  if (HttpClient_Get().post != nullptr) HttpClient_Get().post(url, body, id);
  else Fail(id);
}

void LoadSave::HTTP_Request(const char* url, const char* method, const char* headers, const void* body,
                            PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup, void* userData, int bodyLength) {
  const int id = NewRequest(url, process, cleanup, userData)->m_id;
  if (HttpClient_Get().request != nullptr) HttpClient_Get().request(url, method, headers, body, id, bodyLength);
  else Fail(id);
}

// ---- Built-ins ----

void F_HttpGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // A URL that is neither http nor https returns -1 and sends nothing.
  Result_Real(result, -1);
  const char* url = QZGetString(args, 0);
  if (!GoodScheme(url)) return;
  Result_Real(result, NextId());
  LoadSave::HTTP_Get(url, -1, HttpRequestCallback, nullptr, nullptr);
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  const char* url = QZGetString(args, 0);
  if (!GoodScheme(url)) return;
  Result_Real(result, NextId());
  LoadSave::HTTP_Post(url, QZGetString(args, 1), HttpRequestCallback, nullptr, nullptr);
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  const char* url = QZGetString(args, 0);
  if (!GoodScheme(url)) return;
  char target[LOADSAVE_NAME_MAX];
  // The downloaded file goes to the save area, and its folder is created before the request
  // starts.
  LoadSave::_GetSaveFileName(target, sizeof target, QZGetString(args, 1));
  EnsureDirectoryIsCreated(target);
  size_t n = std::strlen(target);
  // The path lives in a stack array that ends with this call, so a heap copy is handed to the
  // callback, which frees it.
  char* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  std::memcpy(copy, target, n + 1);
  Result_Real(result, NextId());
  LoadSave::HTTP_Get(url, -1, HttpGetFileCallback, nullptr, copy);
}

void F_HttpRequest(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  const char* url = QZGetString(args, 0);
  const char* method = QZGetString(args, 1);
  // The body: a string with text, else a buffer (its used bytes; an empty one receives the reply).
  const char* text = RValue_Kind(&args[3]) == VALUE_STRING ? RValue_GetText(&args[3]) : nullptr;
  IBuffer* buffer = nullptr;
  int bufferNumber = -1;
  int contentLength = -1;
  // An empty string, or a value that is not a string, selects the buffer path; a buffer with used
  // bytes sets the body length.
  if (text == nullptr || *text == '\0') {
    text = nullptr;
    bufferNumber = QZGetInt32(args, 3);
    buffer = GetIBuffer(bufferNumber);
    if (buffer != nullptr && buffer->m_UsedSize > 0) contentLength = buffer->m_UsedSize;
  }
  // The header text, with "Content-Length" no larger than the body.
  std::string headers;
  {
    DS_AutoMutex dsLock;
    CDS_Map* map = DS_GetMap(QZGetInt32(args, 2));
    if (map != nullptr) {
      for (MapStore* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->m_key)) {
        // First pass: any "Content-Length" entry is lowered to the body's length. A 100-byte
        // buffer with a declared 60 gives 60; a declared 200 gives 100; with a text body the
        // declared value is used as it stands.
        if (RValue_Kind(&e->m_key) != VALUE_STRING || std::strcmp(QZGetString(&e->m_key, 0), "Content-Length") != 0) continue;
        const int declared = std::atoi(QZGetString(&e->m_value, 0));
        contentLength = contentLength < 0 ? declared : (declared < contentLength ? declared : contentLength);
      }
      for (MapStore* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->m_key)) {
        std::string key = QZGetString(&e->m_key, 0);
        const bool length = RValue_Kind(&e->m_key) == VALUE_STRING && key == "Content-Length";
        // Second pass: each entry becomes "key: value\r\n", with "Content-Length" rewritten to the
        // value computed above.
        headers += key + ": " + (length ? std::to_string(contentLength) : std::string(QZGetString(&e->m_value, 0))) + "\r\n";
      }
    }
  }
  // The scheme is checked only after the map lock is released; a bad one returns -1 and sends
  // nothing.
  if (!GoodScheme(url)) return;
  Result_Real(result, NextId());
  if (text != nullptr) {
    LoadSave::HTTP_Request(url, method, headers.c_str(), text, HttpRequestCallback, nullptr, nullptr, -1);
  } else if (buffer != nullptr && buffer->m_UsedSize > 0) {
    // The bytes sent are the smaller of a non-negative content length and the buffer's used size.
    const int length = contentLength < buffer->m_UsedSize && contentLength >= 0 ? contentLength : buffer->m_UsedSize;
    LoadSave::HTTP_Request(url, method, headers.c_str(), buffer->m_pData, HttpRequestCallback, nullptr, nullptr, length);
  } else if (buffer != nullptr) {
    // An empty buffer receives the reply; the reference taken here is dropped in
    // HttpBufferRequestCallback.
    ++buffer->m_RefCount;
    LoadSave::HTTP_Request(url, method, headers.c_str(), nullptr, HttpBufferRequestCallback, nullptr,
                           reinterpret_cast<void*>(static_cast<intptr_t>(bufferNumber)), -1);
  } else {
    LoadSave::HTTP_Request(url, method, headers.c_str(), nullptr, HttpRequestCallback, nullptr, nullptr, -1);
  }
}

// Always returns an empty string.
void F_HttpGetRequestCrossOrigin(RValue& result, CInstance*, CInstance*, int, RValue*) { QZCreateString(&result, ""); }

// Does nothing.
void F_HttpSetRequestCrossOrigin(RValue&, CInstance*, CInstance*, int, RValue*) {}
