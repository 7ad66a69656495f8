// OpenSSL's TLS library, opened by the first secure WebSocket rather than linked: linked, it and
// libcrypto (about 24,000 relocations between them) would be loaded and relocated before every
// start, and every library loaded later (the GL driver's among them) would look its symbols up past
// theirs, although most runs never make a TLS connection.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "core/DynamicLibrary.h"

// The entries the TLS stream calls (libcrypto's come through libssl, which needs it).
#define QZ_OPENSSL_ENTRIES(X)                                                                           \
  X(TLS_client_method) X(SSL_CTX_new) X(SSL_CTX_free) X(SSL_CTX_set_default_verify_paths) X(SSL_new)   \
  X(SSL_free) X(SSL_ctrl) X(SSL_set_verify) X(SSL_get0_param) X(SSL_set_bio) X(SSL_connect)             \
  X(SSL_get_error) X(SSL_read) X(SSL_peek) X(SSL_write) X(SSL_pending) X(SSL_get_shutdown)              \
  X(X509_VERIFY_PARAM_set_hostflags) X(X509_VERIFY_PARAM_set1_host) X(BIO_new_bio_pair) X(BIO_free)     \
  X(BIO_read) X(BIO_write) X(ERR_print_errors_cb) X(ERR_clear_error)

struct OpenSsl {
  QZ_OPENSSL_ENTRIES(QZ_DYNAMIC_LIBRARY_ENTRY)
};

// The entries; null when libssl (of the major version the runner was built against) cannot be
// opened or lacks one of them, which is said once on the debug console (DynamicLibrary.h). Opened
// by the first call, which any thread may make.
const OpenSsl* OpenSsl_Load();
