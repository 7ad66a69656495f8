// OpenSSL opened at run time; see OpenSsl.h.
#include "net/OpenSsl.h"

#include "core/DynamicLibrary.h"

const OpenSsl* OpenSsl_Load() {
  // Names libssl by the major version built against, so a library of another major version is
  // never opened.
  return DynamicLibrary_Open<OpenSsl>("libssl.so." QZ_SONAME_VERSION(OPENSSL_VERSION_MAJOR),
                                      [](DynamicLibrary& library, OpenSsl& entries) {
                                        // Binds each name listed in QZ_OPENSSL_ENTRIES into the
                                        // table member of the same name.
                                        QZ_OPENSSL_ENTRIES(QZ_DYNAMIC_LIBRARY_BIND)
                                      });
}
