// The loopback HTTP server of the tests; see HttpTestServer.h.
#include "support/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "support/ImageEncode.h"

namespace {

// Loops because send may accept only part of the bytes; MSG_NOSIGNAL keeps a closed peer from
// raising SIGPIPE, and on error or 0 the rest is abandoned.
void SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// `extra` goes between Content-Length and Connection, so each of its lines must end in CR LF.
std::string Response(const std::string& status, const std::string& extra, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "Connection: close\r\n\r\n" + body;
}

// Reads the request: headers, then as many body bytes as Content-Length says.
std::string ReadRequest(int fd) {
  std::string request;
  char buf[4096];
  size_t bodyStart = std::string::npos, length = 0;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Five seconds without input ends the read with whatever has arrived.
    if (poll(&p, 1, 5000) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
    if (bodyStart == std::string::npos) {
      size_t end = request.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      bodyStart = end + 4;
      // Content-Length counts only when found before the blank line, so the same text inside a
      // body is ignored; the match is exact and case-sensitive.
      size_t at = request.find("Content-Length: ");
      // 16 is the length of "Content-Length: ", so stoul starts at the digits.
      if (at != std::string::npos && at < end) length = std::stoul(request.substr(at + 16));
    }
    // Headers ending at byte 100 give bodyStart 104, and Content-Length 10 ends the read once 114
    // bytes are in; with no Content-Length the read stops right after the blank line.
    if (request.size() >= bodyStart + length) break;
  }
  return request;
}

}  // namespace

// Port 0 lets the system pick a free loopback port, which getsockname then reports; SO_REUSEADDR
// lets a rebind succeed while an earlier socket on the port is still closing.
HttpTestServer::HttpTestServer() {
  m_Listen = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_Port = ntohs(addr.sin_port);
  listen(m_Listen, 16);
  // The thread starts last, once the socket is listening and m_Port is set.
  m_Thread = std::thread([this] { Serve(); });
}

HttpTestServer::~HttpTestServer() {
  // Serve polls with a 50 ms timeout and HoldOpen and /big check m_Stop, so join returns soon
  // after the flag is set.
  m_Stop = true;
  m_Thread.join();
  close(m_Listen);
}

std::string HttpTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_Port) + path;
}

void HttpTestServer::Serve(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard<std::mutex> lock(m_RoutesLock);
  // Replacing a route's replies also resets its count to 0.
  m_Routes[path] = Route{std::move(replies), 0};
}

int HttpTestServer::Requests(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_RoutesLock);
  auto it = m_Routes.find(path);
  // A path that was never given to Serve counts 0 requests.
  return it == m_Routes.end() ? 0 : it->second.answered;
}

void HttpTestServer::Serve() {
  while (!m_Stop) {
    pollfd p{m_Listen, POLLIN, 0};
    // The short timeout lets the loop notice m_Stop within about 50 ms even with no clients.
    if (poll(&p, 1, 50) <= 0) continue;
    int client = accept(m_Listen, nullptr, nullptr);
    if (client < 0) continue;
    // One connection at a time is enough for the tests; each answer is short.
    Answer(client);
    close(client);
  }
}

void HttpTestServer::HoldOpen(int client, int ms, const std::string& piece) {
  char buf[256];
  while (!m_Stop) {
    pollfd p{client, POLLIN, 0};
    // With no input for ms milliseconds poll returns 0 and the loop sends the next piece.
    const int ready = poll(&p, 1, ms);
    if (ready < 0) return;
    // Readable after the request means closed (or reset) by the client.
    if (ready > 0 && recv(client, buf, sizeof buf, 0) <= 0) return;
    if (!piece.empty() && send(client, piece.data(), piece.size(), MSG_NOSIGNAL) <= 0) return;
  }
}

void HttpTestServer::Answer(int client) {
  const std::string request = ReadRequest(client);
  const size_t space = request.find(' ');
  // The path is the second word of the request line: "GET /hello HTTP/1.1" gives "/hello". A query
  // string stays part of it, so "/x?a" does not match "/x".
  const std::string path = space == std::string::npos ? "" : request.substr(space + 1, request.find(' ', space + 1) - space - 1);
  Reply reply;
  bool routed = false;
  {
    std::lock_guard<std::mutex> lock(m_RoutesLock);
    // Routes are looked up before the built-in paths, so Serve can override any of them.
    auto it = m_Routes.find(path);
    if (it != m_Routes.end() && !it->second.replies.empty()) {
      Route& route = it->second;
      // Past the list the last reply repeats: with two replies, requests 0 and 1 get replies 0 and
      // 1, and every later request gets reply 1.
      reply = route.replies[std::min<size_t>(static_cast<size_t>(route.answered), route.replies.size() - 1)];
      ++route.answered;
      routed = true;
    }
  }
  if (routed && !reply.raw.empty()) {
    SendAll(client, reply.raw);
  } else if (routed) {
    // Any status other than 200 gets the reason text " Error".
    const std::string status = std::to_string(reply.status) + (reply.status == 200 ? " OK" : " Error");
    if (reply.unannounced) {
      // Without Content-Length the client can find the body's end only by the close, which Serve
      // does after this returns.
      SendAll(client, "HTTP/1.1 " + status + "\r\n" + reply.headers + "Connection: close\r\n\r\n" + reply.body);
      return;
    }
    const std::string all = Response(status, reply.headers, reply.body);
    // cut removes the last half of the body while the header still announces all of it: a 10-byte
    // body arrives with 5 bytes missing.
    SendAll(client, reply.cut ? all.substr(0, all.size() - reply.body.size() / 2) : all);
  } else if (path == "/hello") {
    SendAll(client, Response("200 OK", "A: x: y\r\n", "hello"));
  } else if (path == "/big") {
    const std::string body(300000, 'b');
    std::string all = Response("200 OK", "", body);
    // Pieces wait for the test rather than for a pause, so that the client sees the bytes arrive
    // over several steps however slowly a loaded machine runs it.
    int piece = 0;
    // Piece n waits until m_PiecesLetGo exceeds n; the count starts at 1, so piece 0 goes at once
    // and each LetNextPieceGo releases one more.
    for (size_t at = 0; at < all.size(); at += 30000, ++piece) {
      while (piece >= m_PiecesLetGo.load() && !m_Stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      SendAll(client, all.substr(at, 30000));
    }
  } else if (path == "/echo") {
    SendAll(client, Response("200 OK", "", request));
  } else if (path == "/cut") {
    SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
  } else if (path == "/claim") {
    SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 200000000\r\nConnection: close\r\n\r\n0123456789");
  } else if (path == "/stall") {
    SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
    // Sends nothing more and holds the connection, polling every 50 ms for the client's close.
    HoldOpen(client, 50, "");
  } else if (path == "/dribble") {
    SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n");
    HoldOpen(client, 100, "d");
  } else if (path == "/garbage") {
    SendAll(client, "\x01\x02 not http at all\r\n\r\n");
  } else if (path == "/badheaders") {
    SendAll(client, std::string("HTTP/1.1 200 OK\r\nno separator\r\n: no name\r\n\x01\xff\r\nB:\r\nContent-Length: 2\r\n"
                                "Connection: close\r\n\r\nok"));
  } else if (path == "/zero") {
    // The explicit length keeps the leading 0 byte, which a plain string literal would end at.
    SendAll(client, Response("200 OK", "", std::string("\0abc", 4)));
  } else if (path == "/a.png") {
    // A 2 x 1 PNG: a red pixel and a half-transparent blue one.
    const uint32_t pixels[2] = {0xFF0000FFu, 0x80FF0000u};
    const testimg::Bytes png = testimg::EncodePNGRGBA(2, 1, pixels);
    SendAll(client, Response("200 OK", "", std::string(png.begin(), png.end())));
  } else if (path.rfind("/size/", 0) == 0) {
    // "/size/5" answers with a body of 5 'z' bytes.
    SendAll(client, Response("200 OK", "", std::string(std::stoul(path.substr(6)), 'z')));
  } else {
    SendAll(client, Response("404 Not Found", "", "nf"));
  }
}
