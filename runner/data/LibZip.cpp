// libzip opened at run time; see LibZip.h.
#include "data/LibZip.h"

#include "core/DynamicLibrary.h"

const LibZip* LibZip_Load() {
  static LibZip entries;
  static const bool loaded = DynamicLibrary_Load("libzip.so.4", [](DynamicLibrary& library) {
#define QZ_LIBZIP_BIND(name) library.Bind(#name, entries.name);
    QZ_LIBZIP_ENTRIES(QZ_LIBZIP_BIND)
#undef QZ_LIBZIP_BIND
  });
  return loaded ? &entries : nullptr;
}
