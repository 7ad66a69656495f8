// A small HTTP server on a loopback port for tests of the HTTP client. Each connection gets one
// response chosen by the request's path:
//   /hello      200 "hello" with the header line "A: x: y"
//   /big        200 with 300000 bytes and Content-Length, sent in ten pieces: the first at once, each
//               later one when the test lets it go (LetNextPieceGo)
//   /echo       200 whose body is the request as received (request line, headers, body)
//   /cut        200 announcing 1000 bytes, sending 10, then closing
//   /claim      200 announcing 200000000 bytes, sending 10, then closing
//   /stall      200 announcing 1000 bytes, sending 10, then nothing until the client closes
//   /dribble    200 announcing 1000 bytes, sending one every 100 ms until the client closes
//   /garbage    bytes that are no HTTP response, then closing
//   /badheaders 200 "ok" among header lines without a name, without ": " or of stray bytes
//   /zero       200 with a body whose first byte is 0
//   /missing    404 "nf"
//   /size/<n>   200 with n bytes of 'z'
//   /a.png      200 with a 2 x 1 PNG (red, then half-transparent blue)
// and the paths given to Serve, each with its replies in turn.
// The server stops (and its thread ends) when the object is destroyed.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;
  // "http://127.0.0.1:<port>" followed by path.
  std::string Url(const std::string& path) const;
  int Port() const { return m_Port; }

  // One reply: a status with its body and any further header lines (each ended by CR LF), or
  // (cut) a 200 that announces the whole body, sends half of it and closes; unannounced, the body
  // comes without a "Content-Length", ended by the close. Raw, when not empty, is sent as it is
  // (status line, headers and body) in place of all that, and the connection closed.
  struct Reply {
    int status = 200;
    std::string body = {};
    bool cut = false;
    std::string headers = {};
    bool unannounced = false;
    std::string raw = {};
  };
  // Answers requests for path with the replies in turn, the last one for every later request.
  void Serve(const std::string& path, std::vector<Reply> replies);
  // How many requests for path were answered.
  int Requests(const std::string& path);
  // Lets /big send one more piece.
  void LetNextPieceGo() { ++m_PiecesLetGo; }

 private:
  void Serve();
  void Answer(int client);
  // Sends piece (when not empty) every ms milliseconds until the client closes or the server stops.
  void HoldOpen(int client, int ms, const std::string& piece);
  int m_Listen = -1;
  int m_Port = 0;
  std::atomic<bool> m_Stop{false};
  std::atomic<int> m_PiecesLetGo{1};
  std::mutex m_RoutesLock;
  struct Route {
    std::vector<Reply> replies;
    int answered = 0;
  };
  std::map<std::string, Route> m_Routes;
  std::thread m_Thread;
};
