// libzip opened at run time; see LibZip.h.
#include "data/LibZip.h"

#include "core/DynamicLibrary.h"

const LibZip* LibZip_Load() {
  return DynamicLibrary_Open<LibZip>("libzip.so.4", [](DynamicLibrary& library, LibZip& entries) {
    QZ_LIBZIP_ENTRIES(QZ_DYNAMIC_LIBRARY_BIND)
  });
}
