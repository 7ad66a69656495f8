// OpenSSL opened at run time; see OpenSsl.h.
#include "net/OpenSsl.h"

#include "core/DynamicLibrary.h"

#define QZ_STR2(x) #x
#define QZ_STR(x) QZ_STR2(x)

const OpenSsl* OpenSsl_Load() {
  static OpenSsl entries;
  static const bool loaded =
      DynamicLibrary_Load("libssl.so." QZ_STR(OPENSSL_VERSION_MAJOR), [](DynamicLibrary& library) {
#define QZ_OPENSSL_BIND(name) library.Bind(#name, entries.name);
        QZ_OPENSSL_ENTRIES(QZ_OPENSSL_BIND)
#undef QZ_OPENSSL_BIND
      });
  return loaded ? &entries : nullptr;
}
