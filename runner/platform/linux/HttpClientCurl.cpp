// The platform's HTTP client over libcurl's multi interface.
//
// One worker thread ("HttpClient") runs every transfer, so a download advances at the network's
// pace, not once per frame. It reports to the request records only while it holds "HttpMutex":
// progress as body bytes arrive, and one completion per request (success, an HTTP error, a body
// cut short, a body past the body limit or a transport failure). The step's asynchronous stage,
// which takes the same lock, then raises the events on the main thread. See platform/HttpClient.h.
//
// libcurl is opened by the first request, not linked: linked, it and the thirty-odd libraries
// behind it (TLS, Kerberos, LDAP, ...) would be loaded and relocated before every start.
#include "platform/HttpClient.h"

// The entries are called through pointers, which the type-checking macros would not let through.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Console.h"
#include "core/DynamicLibrary.h"
#include "core/PageMapping.h"
#include "core/Thread.h"
#include "data/AsyncRequest.h"
#include "platform/linux/HttpResponseHeaders.h"

namespace {

#define QZ_CURL_ENTRIES(X)                                                                                 \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_easy_cleanup)     \
  X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all) X(curl_multi_init) X(curl_multi_cleanup) \
  X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_info_read)       \
  X(curl_multi_poll) X(curl_multi_wakeup)

struct Curl {
  QZ_CURL_ENTRIES(QZ_DYNAMIC_LIBRARY_ENTRY)
};

// libcurl's entries, its global state made once; null when the library (soname 4, the one ABI of
// libcurl 7 and 8) cannot be opened or lacks one of them (said on the debug console,
// DynamicLibrary.h). Opened once, by the first call.
const Curl* LoadCurl() {
  static const Curl* const loaded = [] {
    const Curl* opened = DynamicLibrary_Open<Curl>("libcurl.so.4", [](DynamicLibrary& library, Curl& entries) {
      QZ_CURL_ENTRIES(QZ_DYNAMIC_LIBRARY_BIND)
    });
    return opened != nullptr && opened->curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? opened : nullptr;
  }();
  return loaded;
}

// libcurl for every request after the first, which opens it (main thread, before the worker starts).
const Curl* curl = nullptr;

// The low-speed limit given to each new transfer (HttpClient.h).
std::atomic<long> lowSpeedBytesPerSecond{kHttpLowSpeedBytesPerSecond};
std::atomic<long> lowSpeedSeconds{kHttpLowSpeedSeconds};
// The body limit given to each new transfer (HttpClient.h).
std::atomic<int64_t> bodyLimit{kHttpBodyLimit};

}  // namespace

// A file download's state, shared by the caller and the worker: each holds one reference.
struct HttpDownload {
  std::atomic<int> references{2};
  std::atomic<bool> cancelled{false};
  std::atomic<long long> received{0}, total{-1};
  std::atomic<int> state{HttpDownloadProgress::kRunning};
  std::string path;    // where the finished body goes
  std::FILE* file = nullptr;  // the part file (worker only)
  char error[256] = {};  // written by the worker before state leaves kRunning
  char curlError[CURL_ERROR_SIZE] = {};
};

namespace {

void Release(HttpDownload* d) {
  if (d->references.fetch_sub(1) == 1) delete d;
}

std::string PartPath(const HttpDownload* d) { return d->path + ".part"; }

// The worker's end of a download: the part file becomes the file on success, else it goes.
void EndDownload(HttpDownload* d, bool whole, const char* error) {
  if (d->file != nullptr) {
    whole = std::fclose(d->file) == 0 && whole;
    d->file = nullptr;
  }
  const std::string part = PartPath(d);
  if (whole && std::rename(part.c_str(), d->path.c_str()) != 0) {
    whole = false;
    error = "the downloaded file could not be kept";
  }
  if (!whole) {
    std::remove(part.c_str());
    std::snprintf(d->error, sizeof d->error, "%s", error != nullptr ? error : "download failed");
  }
  d->state = whole ? HttpDownloadProgress::kDone : HttpDownloadProgress::kFailed;
  Release(d);
}

struct Transfer {
  int id = 0;
  HttpDownload* download = nullptr;  // a file download (none for the game's requests)
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string url;
  std::string body;          // the request body (kept for the transfer's life)
  PageMapping data;          // the response body: dataSize bytes
  int64_t dataSize = 0;
  int64_t dataLimit = kHttpBodyLimit;
  // Why the body was not kept whole: it passed the limit, or the system refused its room.
  enum class Cut { kNo, kLimit, kNoRoom } cut = Cut::kNo;
  HttpResponseHeaders response;  // the final response's header lines and "Content-Length"
};

class Worker {
 public:
  void Add(Transfer* t) {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Incoming.push_back(t);
      if (!m_Thread.joinable()) {
        m_Multi = curl->curl_multi_init();
        m_Thread = std::thread([this] { Run(); });
      }
    }
    curl->curl_multi_wakeup(m_Multi);
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      if (!m_Thread.joinable()) return;
      m_Stop = true;
    }
    curl->curl_multi_wakeup(m_Multi);
    m_Thread.join();
    curl->curl_multi_cleanup(m_Multi);
    m_Multi = nullptr;
    m_Stop = false;
  }

 private:
  void Run() {
    std::vector<Transfer*> running;
    while (!m_Stop) {
      {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (Transfer* t : m_Incoming) {
          curl->curl_multi_add_handle(m_Multi, t->easy);
          running.push_back(t);
        }
        m_Incoming.clear();
      }
      int active = 0;
      curl->curl_multi_perform(m_Multi, &active);
      int left = 0;
      while (CURLMsg* msg = curl->curl_multi_info_read(m_Multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl->curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        Finish(t, msg->data.result);
        curl->curl_multi_remove_handle(m_Multi, t->easy);
        std::erase(running, t);
        Delete(t);
      }
      curl->curl_multi_poll(m_Multi, nullptr, 0, 1000, nullptr);
    }
    for (Transfer* t : running) {
      curl->curl_multi_remove_handle(m_Multi, t->easy);
      Delete(t);
    }
  }

  static void Finish(Transfer* t, CURLcode result) {
    long status = 0;
    curl->curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (HttpDownload* d = t->download) {
      t->download = nullptr;
      const char* error = d->curlError[0] != '\0' ? d->curlError : curl->curl_easy_strerror(result);
      if (result == CURLE_OK && (status < 200 || status > 299)) error = "unexpected HTTP status";
      EndDownload(d, result == CURLE_OK && status >= 200 && status <= 299, error);
      return;
    }
    const char* finalUrl = nullptr;
    curl->curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &finalUrl);
    Mutex_AutoLock lock(HttpMutex());
    const char* body = t->dataSize > 0 ? reinterpret_cast<const char*>(t->data.data()) : "";
    if (t->cut != Transfer::Cut::kNo) {
      // One line, and no data: a body cut short is not the reply.
      const char* url = finalUrl != nullptr ? finalUrl : t->url.c_str();
      if (t->cut == Transfer::Cut::kLimit) {
        dbg_csol->Output("Download Error : the reply body passes the limit of %lld bytes: %s\n",
                         static_cast<long long>(t->dataLimit), url);
      } else {
        dbg_csol->Output("Download Error : no memory for the reply body: %s\n", url);
      }
      HttpFailure("", static_cast<int>(status), "", t->id, 0, finalUrl);
      return;
    }
    if (result == CURLE_OK) {
      httpResult(body, static_cast<int>(status), t->response.text.c_str(), t->id, t->dataSize, finalUrl);
      return;
    }
    dbg_csol->Output("Download Error : %s\n", curl->curl_easy_strerror(result));
    // Every transfer that did not end whole fails its request, with the HTTP status if one came.
    // One ended by the low-speed limit delivers no data (an empty body, whatever part of it came);
    // a response the server cut short (its announced length or a chunk not reached before the
    // close) keeps the text that arrived; a request that got no response at all delivers no data.
    if (result == CURLE_OPERATION_TIMEDOUT) {
      HttpFailure("", static_cast<int>(status), "", t->id, 0, finalUrl);
    } else if (status > 0) {
      HttpFailure(body, static_cast<int>(status), "", t->id, t->dataSize, finalUrl);
    } else {
      HttpFailure(nullptr, 0, "", t->id, 0, finalUrl);
    }
  }

  static void Delete(Transfer* t) {
    if (t->download != nullptr) EndDownload(t->download, false, "the download was stopped");
    curl->curl_easy_cleanup(t->easy);
    curl->curl_slist_free_all(t->headerList);
    delete t;
  }

  std::mutex m_Lock;
  std::vector<Transfer*> m_Incoming;
  std::thread m_Thread;
  std::atomic<bool> m_Stop{false};
  CURLM* m_Multi = nullptr;
};

Worker& TheWorker() {
  static Worker* worker = new Worker();
  return *worker;
}

// Appends a piece of the body, or says why it cannot: the body passes the limit (as the final
// response's "Content-Length" announces it, or as it arrives), or the system refuses the room. The
// room reserved is the announced length when that is within the limit (address space: pages are
// made only as bytes are written), else twice the room it had, never past the limit.
Transfer::Cut KeepBody(Transfer* t, const char* p, int64_t bytes) {
  const int64_t announced = t->response.contentLength;
  if (announced > t->dataLimit || bytes > t->dataLimit - t->dataSize) return Transfer::Cut::kLimit;
  const int64_t need = t->dataSize + bytes;
  const int64_t room = static_cast<int64_t>(t->data.mapped());
  if (need > room) {
    const int64_t grown = std::max({need, std::min(2 * room, t->dataLimit), announced});
    if (!t->data.Resize(static_cast<size_t>(grown))) return Transfer::Cut::kNoRoom;
  }
  std::memcpy(t->data.data() + t->dataSize, p, static_cast<size_t>(bytes));
  t->dataSize = need;
  return Transfer::Cut::kNo;
}

size_t OnBody(char* p, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * n;
  if (HttpDownload* d = t->download) {
    // Fewer bytes taken than given ends the transfer: a cancel or a full disk.
    if (d->cancelled || std::fwrite(p, 1, bytes, d->file) != bytes) return 0;
    d->received += static_cast<long long>(bytes);
    return bytes;
  }
  t->cut = KeepBody(t, p, static_cast<int64_t>(bytes));
  if (t->cut != Transfer::Cut::kNo) return 0;  // fewer bytes taken than given ends the transfer
  Mutex_AutoLock lock(HttpMutex());
  HttpProgress(t->id, static_cast<int64_t>(bytes), t->response.contentLength);
  return bytes;
}

size_t OnHeader(char* p, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * n;
  t->response.Line(p, bytes);
  // The body grows with the bytes that arrive: a response may claim any length and send none.
  if (t->download != nullptr) t->download->total = t->response.contentLength;
  return bytes;
}

// A transfer of the url with its handle set up (libcurl is open), for a request or a download.
Transfer* MakeTransfer(const char* url, int id, HttpDownload* download) {
  auto* t = new Transfer();
  t->id = id;
  t->download = download;
  t->url = url;
  t->dataLimit = bodyLimit;
  t->easy = curl->curl_easy_init();
  curl->curl_easy_setopt(t->easy, CURLOPT_URL, t->url.c_str());
  curl->curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t);
  curl->curl_easy_setopt(t->easy, CURLOPT_NOSIGNAL, 1L);
  curl->curl_easy_setopt(t->easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl->curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl->curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t);
  curl->curl_easy_setopt(t->easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl->curl_easy_setopt(t->easy, CURLOPT_HEADERDATA, t);
  // Fewer bytes a second than the limit for its time fails the transfer with CURLE_OPERATION_TIMEDOUT.
  const long seconds = lowSpeedSeconds;
  curl->curl_easy_setopt(t->easy, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytesPerSecond.load());
  curl->curl_easy_setopt(t->easy, CURLOPT_LOW_SPEED_TIME, seconds);
  curl->curl_easy_setopt(t->easy, CURLOPT_CONNECTTIMEOUT, seconds);
  return t;
}

// A new transfer of the url; null, with the request ended as a transport failure, when libcurl
// cannot be opened.
Transfer* NewTransfer(const char* url, int id) {
  if (curl == nullptr && (curl = LoadCurl()) == nullptr) {
    Mutex_AutoLock lock(HttpMutex());
    dbg_csol->Output("Download Error : %s\n", "libcurl could not be opened");
    httpResult(nullptr, 0, "", id, 0, nullptr);
    return nullptr;
  }
  return MakeTransfer(url, id, nullptr);
}

void SetBody(Transfer* t, const void* body, size_t length) {
  t->body.assign(static_cast<const char*>(body), length);
  curl->curl_easy_setopt(t->easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
  curl->curl_easy_setopt(t->easy, CURLOPT_POSTFIELDS, t->body.data());
}

}  // namespace

void httpGet(const char* url, int id) {
  if (Transfer* t = NewTransfer(url, id)) TheWorker().Add(t);
}

void httpPost(const char* url, const char* body, int id) {
  Transfer* t = NewTransfer(url, id);
  if (t == nullptr) return;
  SetBody(t, body != nullptr ? body : "", body != nullptr ? std::strlen(body) : 0);
  t->headerList = curl->curl_slist_append(t->headerList, "Content-Type: application/x-www-form-urlencoded");
  curl->curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headerList);
  TheWorker().Add(t);
}

void httpRequest(const char* url, const char* method, const char* headers, const void* body, int id, int bodyLength) {
  Transfer* t = NewTransfer(url, id);
  if (t == nullptr) return;
  curl->curl_easy_setopt(t->easy, CURLOPT_CUSTOMREQUEST, method);
  // Lines split at CR LF; a line is a header only when ": " splits it into exactly two parts.
  const std::string text = headers != nullptr ? headers : "";
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t sep = line.find(": ");
    if (sep != std::string::npos && line.find(": ", sep + 2) == std::string::npos)
      t->headerList = curl->curl_slist_append(t->headerList, line.c_str());
    at = end + 2;
  }
  if (t->headerList != nullptr) curl->curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headerList);
  if (body != nullptr)
    SetBody(t, body, bodyLength >= 0 ? static_cast<size_t>(bodyLength) : std::strlen(static_cast<const char*>(body)));
  TheWorker().Add(t);
}

HttpDownload* HttpDownload_Start(const char* url, const char* path) {
  auto* d = new HttpDownload();
  d->path = path;
  if (curl == nullptr && (curl = LoadCurl()) == nullptr) {
    Release(d);  // the worker's reference: there is no worker
    std::snprintf(d->error, sizeof d->error, "libcurl could not be opened");
    d->state = HttpDownloadProgress::kFailed;
    return d;
  }
  d->file = std::fopen(PartPath(d).c_str(), "wb");
  if (d->file == nullptr) {
    Release(d);
    std::snprintf(d->error, sizeof d->error, "%s could not be written", PartPath(d).c_str());
    d->state = HttpDownloadProgress::kFailed;
    return d;
  }
  Transfer* t = MakeTransfer(url, 0, d);
  // An HTTP error status fails the transfer with its text, and no error page is kept.
  curl->curl_easy_setopt(t->easy, CURLOPT_FAILONERROR, 1L);
  curl->curl_easy_setopt(t->easy, CURLOPT_ERRORBUFFER, d->curlError);
  TheWorker().Add(t);
  return d;
}

HttpDownloadProgress HttpDownload_Poll(const HttpDownload* d) {
  HttpDownloadProgress p;
  p.state = static_cast<HttpDownloadProgress::State>(d->state.load());
  p.received = d->received;
  p.total = d->total;
  if (p.state == HttpDownloadProgress::kFailed) std::memcpy(p.error, d->error, sizeof p.error);
  return p;
}

void HttpDownload_Release(HttpDownload* d) {
  if (d == nullptr) return;
  d->cancelled = true;
  Release(d);
}

void HttpClient_SetLowSpeedLimit(long bytesPerSecond, long seconds) {
  lowSpeedBytesPerSecond = bytesPerSecond;
  lowSpeedSeconds = seconds;
}

void HttpClient_SetBodyLimit(int64_t bytes) { bodyLimit = std::clamp<int64_t>(bytes, 0, kHttpBodyLimit); }

void HttpClient_Install() { HttpClient_Set(HttpClient{httpGet, httpPost, httpRequest}); }

void HttpClient_Quit() { TheWorker().Stop(); }
