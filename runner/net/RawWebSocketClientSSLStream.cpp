// The TLS stream of secure WebSockets on OpenSSL: a client context shared by every TLS stream (the
// system's default certificate locations, which SSL_CERT_FILE and SSL_CERT_DIR override), one
// connection per stream verifying the peer's certificate and host name, and a memory BIO pair
// whose network side the stream pumps to and from the socket. A context or connection that cannot
// be made fails that connect (result 2), never the process. See RawWebSocketClient.h.
#include <cstring>

#include "core/Console.h"
#include "core/Timing.h"
#include "net/OpenSsl.h"
#include "net/RawWebSocketClient.h"
#include "net/qzSocket.h"

namespace {
constexpr size_t kPumpBuffer = 65536;

// OpenSSL for every stream after the first context, which opens it (OpenSsl.h): a stream makes no
// other call without a context.
const OpenSsl* tls = nullptr;
}  // namespace

SSL_CTX* RawWebSocketClientSSLStream::m_ssl_ctx = nullptr;
int32_t RawWebSocketClientSSLStream::m_ssl_count = 0;

bool RawWebSocketClientSSLStream::createSSLContext() {
  if (tls == nullptr) tls = OpenSsl_Load();
  m_ssl_ctx = tls != nullptr ? tls->SSL_CTX_new(tls->TLS_client_method()) : nullptr;
  if (m_ssl_ctx == nullptr) {
    dbg_csol->Output("Unable to create SSL_CTX.\n");
    return false;
  }
  tls->SSL_CTX_set_default_verify_paths(m_ssl_ctx);
  return true;
}

bool RawWebSocketClientSSLStream::initSSLContext() {
  if (m_ssl_ctx == nullptr && !createSSLContext()) return false;
  ++m_ssl_count;
  return true;
}

void RawWebSocketClientSSLStream::releaseSSLContext() {
  if (m_ssl_count <= 0) return;
  if (--m_ssl_count == 0) {
    tls->SSL_CTX_free(m_ssl_ctx);
    m_ssl_ctx = nullptr;
  }
}

RawWebSocketClientSSLStream::RawWebSocketClientSSLStream(qzSocket* socket, const std::string& host)
    : m_socket(socket), m_host(host) {
  m_hasContext = initSSLContext();
}

RawWebSocketClientSSLStream::~RawWebSocketClientSSLStream() {
  if (m_networkBio != nullptr) tls->BIO_free(m_networkBio);
  if (m_ssl != nullptr) tls->SSL_free(m_ssl);
  if (m_hasContext) releaseSSLContext();
}

int RawWebSocketClientSSLStream::LogSSLErrorsCallback(const char* text, size_t length, void*) {
  dbg_csol->Output("%.*s\n", static_cast<int>(length), text);
  return 1;
}

void RawWebSocketClientSSLStream::LogSSLErrors() { tls->ERR_print_errors_cb(LogSSLErrorsCallback, nullptr); }

int RawWebSocketClientSSLStream::InitiateConnection() {
  if (!m_hasContext) return 2;
  m_ssl = tls->SSL_new(m_ssl_ctx);
  if (m_ssl == nullptr) {
    dbg_csol->Output("Socket(%d): Unable to create SSL instance.\n", m_socket->m_ID);
    return 2;
  }
  // SSL_set_mode, a macro over SSL_ctrl: a write answers with the bytes it took, as the stream's
  // Write promises, and the client's send queue may move between a write and its retry.
  tls->SSL_ctrl(m_ssl, SSL_CTRL_MODE, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
  const char* failure = nullptr;
  // SSL_set_tlsext_host_name, a macro over SSL_ctrl.
  char* const host = const_cast<char*>(m_host.c_str());
  if (tls->SSL_ctrl(m_ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, host) != 1) {
    failure = "Socket(%d): Unable to set SSL connection hostname.\n";
  } else {
    tls->SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = tls->SSL_get0_param(m_ssl);
    tls->X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (tls->X509_VERIFY_PARAM_set1_host(param, m_host.c_str(), 0) != 1) {
      failure = "Socket(%d): Unable to set X509 host for cerificate verification.\n";
    } else if (tls->BIO_new_bio_pair(&m_internalBio, kPumpBuffer, &m_networkBio, kPumpBuffer) != 1) {
      failure = "Socket(%d): Unable to create BIO pair for SSL connection.\n";
    }
  }
  if (failure != nullptr) {
    tls->SSL_free(m_ssl);
    m_ssl = nullptr;
    dbg_csol->Output(failure, m_socket->m_ID);
    return 2;
  }
  tls->SSL_set_bio(m_ssl, m_internalBio, m_internalBio);
  m_readBuffer.assign(kPumpBuffer, 0);
  m_writeBuffer.assign(kPumpBuffer, 0);
  m_readCount = m_writeCount = 0;
  return 0;
}

int RawWebSocketClientSSLStream::ProcessConnection() {
  if (m_ssl == nullptr) {
    m_handshakeStart = Timing_Time();
    return InitiateConnection();
  }
  const int64_t now = Timing_Time();
  if (now - m_handshakeStart > static_cast<int64_t>(g_network_connect_timeout) * 1000) {
    dbg_csol->Output("Socket(%d): SSL handshake expired (start=%lld, now=%lld).\n", m_socket->m_ID,
                     static_cast<long long>(m_handshakeStart), static_cast<long long>(now));
    return 2;
  }
  FlushSSLReads();
  tls->ERR_clear_error();
  const int r = tls->SSL_connect(m_ssl);
  if (r == 1) {
    FlushSSLWrites();
    return 1;
  }
  const int error = r < 0 ? tls->SSL_get_error(m_ssl, r) : SSL_ERROR_SSL;
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    FlushSSLWrites();
    return 0;
  }
  dbg_csol->Output("Socket(%d): SSL handshake failed.\n", m_socket->m_ID);
  LogSSLErrors();
  return 2;
}

void RawWebSocketClientSSLStream::FlushSSLReads() {
  for (bool progress = true; progress;) {
    progress = false;
    if (m_readCount > 0) {
      const int taken = tls->BIO_write(m_networkBio, m_readBuffer.data(), static_cast<int>(m_readCount));
      if (taken > 0) {
        std::memmove(m_readBuffer.data(), m_readBuffer.data() + taken, m_readCount - static_cast<size_t>(taken));
        m_readCount -= static_cast<size_t>(taken);
        progress = true;
      }
    }
    if (m_readCount < m_readBuffer.size() && m_socket->Peek() > 0) {
      const int got = m_socket->Read(m_readBuffer.data() + m_readCount, static_cast<unsigned>(m_readBuffer.size() - m_readCount), 0);
      if (got > 0) {
        m_readCount += static_cast<size_t>(got);
        progress = true;
      }
    }
  }
}

void RawWebSocketClientSSLStream::FlushSSLWrites() {
  for (bool progress = true; progress;) {
    progress = false;
    if (m_writeCount > 0) {
      const int sent = m_socket->WriteNow(m_writeBuffer.data(), static_cast<unsigned>(m_writeCount));
      if (sent > 0) {
        std::memmove(m_writeBuffer.data(), m_writeBuffer.data() + sent, m_writeCount - static_cast<size_t>(sent));
        m_writeCount -= static_cast<size_t>(sent);
        progress = true;
      }
    }
    if (m_writeCount < m_writeBuffer.size()) {
      const int got = tls->BIO_read(m_networkBio, m_writeBuffer.data() + m_writeCount,
                                    static_cast<int>(m_writeBuffer.size() - m_writeCount));
      if (got > 0) {
        m_writeCount += static_cast<size_t>(got);
        progress = true;
      }
    }
  }
}

int RawWebSocketClientSSLStream::Read(void* buffer, int size) {
  if (m_ssl == nullptr) {
    dbg_csol->Output("RawWebSocketClientSSLStream::Read() called with null m_ssl - connection not ready?\n");
    return -1;
  }
  FlushSSLReads();
  const int r = tls->SSL_read(m_ssl, buffer, size);
  // Reading may need to send (a key update): keep the pair moving.
  FlushSSLWrites();
  return r;
}

bool RawWebSocketClientSSLStream::ReadWaiting() {
  if (m_ssl == nullptr) return false;
  FlushSSLReads();
  int n = tls->SSL_pending(m_ssl);
  if (n == 0) {
    char peek[4];
    tls->SSL_peek(m_ssl, peek, sizeof peek);
    n = tls->SSL_pending(m_ssl);
    // A peer that closed (or closed its TLS session) is readable: the read reports the end.
    if (n == 0 && (tls->SSL_get_shutdown(m_ssl) & SSL_RECEIVED_SHUTDOWN) != 0) return true;
    if (n == 0 && m_readCount == 0 && m_socket->ReadableNow() && m_socket->Peek() == 0) return true;
  }
  return n > 0;
}

int RawWebSocketClientSSLStream::Write(const void* data, int size) {
  if (m_ssl == nullptr) return -1;
  FlushSSLWrites();
  const int r = tls->SSL_write(m_ssl, data, size);
  if (r > 0) FlushSSLWrites();
  return r;
}
