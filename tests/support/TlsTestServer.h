// A TLS WebSocket server on loopback for the secure WebSocket tests: a certificate authority and
// a server certificate for "localhost" made at construction through OpenSSL's API (nothing is read
// from disk), the authority's certificate written to a temporary file that SSL_CERT_FILE names, and
// a thread that accepts one connection, completes TLS and the WebSocket upgrade, answers the first
// frame with an unmasked text frame "hello" and closes; or, holding, reads nothing after the
// upgrade until the test lets it, then keeps every byte the client sends.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "support/NetPeers.h"

namespace net_test {

class TlsTestServer {
 public:
  TlsTestServer();
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  int port() const { return m_port; }
  // Serves one connection on a thread.
  void ServeOne();
  // Serves one connection that reads nothing after the upgrade until Drain, then every byte the
  // client sends until it goes.
  void ServeHolding();
  void Drain() { m_drain = true; }
  // The next n bytes the holding server received (fewer when ms pass first).
  Bytes Read(size_t n, int ms = 5000);
  // Whether the served connection completed the upgrade.
  bool Upgraded() const { return m_upgraded; }

 private:
  void Serve();
  int m_listen = -1;
  int m_port = 0;
  void* m_ctx = nullptr;  // SSL_CTX
  std::string m_caFile;
  std::thread m_thread;
  std::atomic<bool> m_upgraded{false};
  bool m_holding = false;
  std::atomic<bool> m_drain{false};
  std::mutex m_receivedLock;
  Bytes m_received;
  size_t m_taken = 0;
};

}  // namespace net_test
