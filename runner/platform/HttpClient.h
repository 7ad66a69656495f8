// The platform's HTTP client: requests started by the file areas (LoadSave::HTTP_Get and its
// siblings) run on a client thread that reports progress and completion to the request records
// under "HttpMutex" (data/AsyncRequest.h).
#pragma once

#include <cstdint>

// Start a request tagged with id on the client thread. A post sends the body as form data
// ("Content-Type: application/x-www-form-urlencoded"). httpRequest sends the header text's lines
// (split at CR LF) that ": " splits into exactly two parts, and body (bodyLength bytes, its string
// length when bodyLength is below 0; none when body is null) with the method.
void httpGet(const char* url, int id);
void httpPost(const char* url, const char* body, int id);
void httpRequest(const char* url, const char* method, const char* headers, const void* body, int id, int bodyLength);

// A download of url into the file at path on the client's thread (the developer download of the
// game data). The body goes into path + ".part", which becomes path only when the whole body
// arrived with a 2xx status; otherwise it is removed, so an interrupted download leaves no file
// that could be taken for whole. The caller polls its progress and releases it once; releasing a
// running download cancels it.
struct HttpDownload;
struct HttpDownloadProgress {
  enum State { kRunning, kDone, kFailed } state = kRunning;
  long long received = 0;  // body bytes so far
  long long total = -1;    // the response's Content-Length, -1 until known
  char error[256] = {};    // why it failed (an HTTP status or the transport's error text)
};
HttpDownload* HttpDownload_Start(const char* url, const char* path);
HttpDownloadProgress HttpDownload_Poll(const HttpDownload* download);
void HttpDownload_Release(HttpDownload* download);

// A transfer that moves fewer than bytesPerSecond bytes a second for seconds on end (a server that
// never answers, stops part-way, or dribbles its reply) ends as failed, and a connection not made
// within seconds fails too; so a slow or hostile server cannot hold a request and its connection
// for as long as it likes. Applies to transfers started after the call.
constexpr long kHttpLowSpeedBytesPerSecond = 100;
constexpr long kHttpLowSpeedSeconds = 60;
void HttpClient_SetLowSpeedLimit(long bytesPerSecond, long seconds);

// The longest reply body a request of the game keeps: a body past it, announced by its
// "Content-Length" or arriving without one, ends the transfer with one line, and the request
// completes as failed, delivering no data. Well under 2 GiB, so that every length a body meets on
// its way to the game (buffers, files, texts, image decoders) holds it; a page mapping of the
// transfer's own holds the body as it arrives, so memory follows what arrived, never what a reply
// claims, and growing never holds two copies. A test may lower the limit; it applies to transfers
// started after the call. (File downloads go to disk and have no such limit.)
constexpr int64_t kHttpBodyLimit = 256ll << 20;
void HttpClient_SetBodyLimit(int64_t bytes);

// Hands the client to the file areas; called once at start-up.
void HttpClient_Install();
// Stops the client's thread, dropping transfers still running; called at shut-down.
void HttpClient_Quit();
