// OpenSSL opened at run time; see OpenSsl.h.
#include "net/OpenSsl.h"

#include <dlfcn.h>

#include "core/Console.h"

#define QZ_STR2(x) #x
#define QZ_STR(x) QZ_STR2(x)

const OpenSsl* OpenSsl_Load() {
  static OpenSsl entries;
  static const bool loaded = [] {
    constexpr const char* kName = "libssl.so." QZ_STR(OPENSSL_VERSION_MAJOR);
    void* const library = dlopen(kName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = dlerror();
      dbg_csol->Output("Unable to load %s: %s\n", kName, reason != nullptr ? reason : "no reason given");
      return false;
    }
    bool all = true;
#define QZ_OPENSSL_BIND(name)                                                 \
  entries.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  all = all && entries.name != nullptr;
    QZ_OPENSSL_ENTRIES(QZ_OPENSSL_BIND)
#undef QZ_OPENSSL_BIND
    if (!all) dbg_csol->Output("Unable to load %s: an entry is missing\n", kName);
    return all;
  }();
  return loaded ? &entries : nullptr;
}
