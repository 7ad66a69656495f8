// OpenSSL opened at run time; see OpenSsl.h.
#include "net/OpenSsl.h"

#include "core/DynamicLibrary.h"

const OpenSsl* OpenSsl_Load() {
  static OpenSsl entries;
  static const bool loaded =
      DynamicLibrary_Load("libssl.so." QZ_SONAME_VERSION(OPENSSL_VERSION_MAJOR), [](DynamicLibrary& library) {
        QZ_OPENSSL_ENTRIES(QZ_DYNAMIC_LIBRARY_BIND)
      });
  return loaded ? &entries : nullptr;
}
