// A TLS WebSocket server on loopback for the secure WebSocket tests: a certificate authority and
// a server certificate for "localhost" made at construction through OpenSSL's API (nothing is read
// from disk), the authority's certificate written to a temporary file that SSL_CERT_FILE names, and
// a thread that accepts one connection, completes TLS and the WebSocket upgrade, answers the first
// frame with an unmasked text frame "hello" and closes.
#pragma once

#include <atomic>
#include <string>
#include <thread>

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
};

}  // namespace net_test
