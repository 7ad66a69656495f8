// libzip, opened by the first archive the runner reads rather than linked: linked, it would load
// and relocate it and OpenSSL's libcrypto (which it needs) before every start, although most runs
// never open an archive.
#pragma once

#include <zip.h>

#include "core/DynamicLibrary.h"

// The libzip entries the runner calls.
#define QZ_LIBZIP_ENTRIES(X)                                                                     \
  X(zip_open) X(zip_close) X(zip_get_num_entries) X(zip_get_name) X(zip_stat_init) X(zip_stat_index) \
  X(zip_fopen_index) X(zip_fread) X(zip_fclose) X(zip_file_get_external_attributes)

struct LibZip {
  QZ_LIBZIP_ENTRIES(QZ_DYNAMIC_LIBRARY_ENTRY)
};

// The entries; null when the library (soname 4, the ABI of libzip 1) cannot be opened or lacks one
// of them, which is said once on the debug console (DynamicLibrary.h). Opened by the first call,
// which any thread may make.
const LibZip* LibZip_Load();
