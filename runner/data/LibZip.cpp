// libzip opened at run time; see LibZip.h.
#include "data/LibZip.h"

#include <dlfcn.h>

#include "core/Console.h"

const LibZip* LibZip_Load() {
  static LibZip entries;
  static const bool loaded = [] {
    constexpr const char* kName = "libzip.so.4";
    void* const library = dlopen(kName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = dlerror();
      dbg_csol->Output("Unable to load %s: %s\n", kName, reason != nullptr ? reason : "no reason given");
      return false;
    }
    bool all = true;
#define QZ_LIBZIP_BIND(name)                                                  \
  entries.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  all = all && entries.name != nullptr;
    QZ_LIBZIP_ENTRIES(QZ_LIBZIP_BIND)
#undef QZ_LIBZIP_BIND
    if (!all) dbg_csol->Output("Unable to load %s: an entry is missing\n", kName);
    return all;
  }();
  return loaded ? &entries : nullptr;
}
