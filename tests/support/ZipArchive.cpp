// Zip archives made by tests; see ZipArchive.h.
#include "support/ZipArchive.h"

#include <gtest/gtest.h>
#include <zip.h>

// Each entry is added to a new or truncated archive. A name ending in "/" becomes a folder entry.
// A file entry records mode as Unix bits with the regular-file type, shifted into the high 16
// bits. An entry without a mode gets DOS attributes of zero. Any libzip failure ends the test
// through an ASSERT.
void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(nullptr, zip);
  for (const ZipEntry& e : entries) {
    zip_int64_t index;
    if (!e.name.empty() && e.name.back() == '/') {
      index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
      index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    }
    ASSERT_GE(index, 0) << e.name;
    if (e.mode >= 0)
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       (0100000u | static_cast<zip_uint32_t>(e.mode)) << 16);
    else
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS, 0);
  }
  ASSERT_EQ(0, zip_close(zip));
}
