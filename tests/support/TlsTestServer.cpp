// The TLS WebSocket test server. See TlsTestServer.h.
#include "support/TlsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace net_test {

namespace {

// Makes a new P-256 elliptic-curve key pair on each call. The caller frees it.
EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

// Adds one X.509 v3 extension, given as an OpenSSL config string. The issuer is set in the context
// so that extensions referring to the issuer can resolve. X509_add_ext stores its own copy, so the
// local extension is freed afterwards.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// The certificate is valid from an hour before now to an hour after, so small clock differences
// don't reject it. Without an issuer it is self-signed and marked as a CA that may sign
// certificates. With an issuer it is signed by issuerKey and names "localhost" as its subject
// alternative name.
X509* NewCert(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  X509* cert = X509_new();
  // Version value 2 means X.509 v3, which the extensions need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : subject);
  X509* signer = issuer != nullptr ? issuer : cert;
  if (issuer == nullptr) {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, signer, NID_subject_alt_name, "DNS:localhost");
  }
  X509_sign(cert, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
  return cert;
}

// Appends decrypted bytes to text until marker appears anywhere in it. Returns false if the
// connection ends or fails first. Bytes read past the marker stay in text.
bool ReadUntil(SSL* ssl, std::string& text, const char* marker) {
  char chunk[4096];
  while (text.find(marker) == std::string::npos) {
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return false;
    text.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// Makes a CA and a server certificate signed by it, with serials 1 and 2. A client that trusts
// only the CA file can then verify the server.
TlsTestServer::TlsTestServer() {
  EVP_PKEY* caKey = NewKey();
  X509* ca = NewCert(caKey, "Test CA", nullptr, nullptr, 1);
  EVP_PKEY* key = NewKey();
  X509* cert = NewCert(key, "localhost", ca, caKey, 2);

  // mkstemp replaces the six X's with a unique name and creates the file.
  char path[] = "/tmp/qz_tls_ca_XXXXXX";
  const int fd = mkstemp(path);
  FILE* f = fdopen(fd, "w");
  PEM_write_X509(f, ca);
  std::fclose(f);
  m_caFile = path;
  // OpenSSL's default verify paths in this process then load the test CA.
  setenv("SSL_CERT_FILE", path, 1);

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  m_ctx = ctx;
  // The context keeps its own references to the certificate and key, so the local ones are
  // released here.
  X509_free(cert);
  X509_free(ca);
  EVP_PKEY_free(key);
  EVP_PKEY_free(caKey);

  m_listen = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed port lets the kernel choose a free one, and getsockname reads back which.
  bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(m_listen, 4);
  socklen_t n = sizeof a;
  getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
  m_port = ntohs(a.sin_port);
}

TlsTestServer::~TlsTestServer() {
  // Setting this first releases a holding Serve, so the join can finish.
  m_drain = true;
  if (m_thread.joinable()) m_thread.join();
  close(m_listen);
  SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
  unlink(m_caFile.c_str());
}

// Call at most once per server: assigning to a joinable std::thread calls std::terminate.
void TlsTestServer::ServeOne() { m_thread = std::thread([this] { Serve(); }); }

void TlsTestServer::ServeHolding() {
  m_holding = true;
  ServeOne();
}

// Polls once a millisecond. It returns when n unread bytes are present, or returns whatever is
// unread once ms pass. For example, asking for 10 bytes with 4 unread at the deadline gives 4.
// Advancing m_taken makes the next Read continue after them.
Bytes TlsTestServer::Read(size_t n, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_receivedLock);
      const size_t at = m_taken;
      if (m_received.size() - at >= n || std::chrono::steady_clock::now() > end) {
        const size_t count = std::min(n, m_received.size() - at);
        m_taken += count;
        return Bytes(m_received.begin() + static_cast<std::ptrdiff_t>(at),
                     m_received.begin() + static_cast<std::ptrdiff_t>(at + count));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TlsTestServer::Serve() {
  pollfd p{m_listen, POLLIN, 0};
  // With no client within 5 seconds the thread ends and m_upgraded stays false.
  if (poll(&p, 1, 5000) <= 0) return;
  const int fd = accept(m_listen, nullptr, nullptr);
  if (fd < 0) return;
  timeval limit{5, 0};
  // A silent client then makes SSL_read fail instead of blocking the thread that the destructor
  // joins.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
  SSL_set_fd(ssl, fd);
  std::string request;
  // The blank line ends the HTTP request headers. The reply carries a fixed Sec-WebSocket-Accept
  // value.
  if (SSL_accept(ssl) == 1 && ReadUntil(ssl, request, "\r\n\r\n")) {
    const char reply[] =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: x\r\n\r\n";
    // Leaves out the string's terminating zero.
    SSL_write(ssl, reply, sizeof reply - 1);
    m_upgraded = true;
    if (m_holding) {
      // Until Drain, or the server's destruction (the client's socket then ends the reads).
      while (!m_drain) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      unsigned char chunk[65536];
      // Runs until the client closes or the receive timeout ends a read. Each append takes the
      // lock that Read also takes.
      for (int n; (n = SSL_read(ssl, chunk, sizeof chunk)) > 0;) {
        std::lock_guard<std::mutex> lock(m_receivedLock);
        m_received.insert(m_received.end(), chunk, chunk + n);
      }
    }
    // The client's first frame, then a text frame "hello".
    unsigned char header[2];
    // Reads only the first frame's 2-byte header. In the reply, 0x81 marks a final text frame and
    // 5 is its unmasked payload length.
    if (!m_holding && SSL_read(ssl, header, 2) == 2) {
      const unsigned char hello[] = {0x81, 5, 'h', 'e', 'l', 'l', 'o'};
      SSL_write(ssl, hello, sizeof hello);
      char rest[256];
      SSL_read(ssl, rest, sizeof rest);  // until the client goes
    }
  }
  SSL_shutdown(ssl);
  SSL_free(ssl);
  close(fd);
}

}  // namespace net_test
