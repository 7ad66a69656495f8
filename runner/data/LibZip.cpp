// libzip opened at run time; see LibZip.h.
#include "data/LibZip.h"

#include "core/DynamicLibrary.h"

const LibZip* LibZip_Load() {
  static LibZip entries;
  static const bool loaded = DynamicLibrary_Load("libzip.so.4", [](DynamicLibrary& library) {
    QZ_LIBZIP_ENTRIES(QZ_DYNAMIC_LIBRARY_BIND)
  });
  return loaded ? &entries : nullptr;
}
