// Zip extraction; see Unzip.h.
#include "data/Unzip.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/LibZip.h"
#include "data/LoadSave.h"

namespace {

// A name that could reach outside the destination: absolute, or with a ".." component.
bool Escapes(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return true;
  for (const char* part = name; *part != '\0';) {
    const char* end = part;
    while (*end != '\0' && *end != '/' && *end != '\\') ++end;
    if (end - part == 2 && part[0] == '.' && part[1] == '.') return true;
    part = *end != '\0' ? end + 1 : end;
  }
  return false;
}

// Reads the open entry into a new buffer of size bytes; the bytes read.
zip_int64_t ReadEntry(const LibZip* z, zip_file_t* file, unsigned char* buffer, zip_uint64_t size) {
  zip_uint64_t done = 0;
  while (done < size) {
    const zip_uint64_t asked = size - done;
    const zip_int64_t got = z->zip_fread(file, buffer + done, asked);
    if (got <= 0) break;
    if (static_cast<zip_uint64_t>(got) < asked) std::printf("read underflow detected\n");
    done += static_cast<zip_uint64_t>(got);
  }
  return static_cast<zip_int64_t>(done);
}

}  // namespace

int Command_Unzip(const char* archive, const char* folder, int slotCount, int slotSize, char* names) {
  const LibZip* z = LibZip_Load();
  zip_t* zip = z != nullptr ? z->zip_open(archive, 0, nullptr) : nullptr;
  if (zip == nullptr) {
    dbg_csol->Output("Unable to open %s for decompression\n", archive);
    return 0;
  }
  const zip_int64_t entries = z->zip_get_num_entries(zip, 0);
  for (zip_int64_t index = 0; index < entries; ++index) {
    const zip_uint64_t at = static_cast<zip_uint64_t>(index);
    const char* name = z->zip_get_name(zip, at, ZIP_FL_ENC_RAW);
    if (name == nullptr) continue;
    if (index < slotCount && names != nullptr && slotSize > 0)
      std::snprintf(names + index * slotSize, static_cast<size_t>(slotSize), "%s/%s", folder, name);
    if (Escapes(name)) {
      dbg_csol->Output("UNZIP: Skipping entry outside the destination: %s\n", name);
      continue;
    }
    zip_stat_t stat;
    z->zip_stat_init(&stat);
    if (z->zip_stat_index(zip, at, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0) continue;
    // The file writer takes at most 2 GB; an archive may claim any size for an entry.
    if (stat.size > 0x7FFFFFFF) {
      dbg_csol->Output("UNZIP: Entry too large to extract: %s\n", name);
      continue;
    }
    zip_file_t* file = z->zip_fopen_index(zip, at, 0);
    if (file == nullptr) continue;
    unsigned char* buffer = static_cast<unsigned char*>(MemoryManager::Alloc(stat.size, __FILE__, __LINE__, false));
    const zip_int64_t read = ReadEntry(z, file, buffer, stat.size);
    z->zip_fclose(file);
    char target[1024];
    std::snprintf(target, sizeof target, "%s/%s", folder, name);
    if (!LoadSave::WriteFile(target, buffer, static_cast<int>(read))) {
      dbg_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
    } else {
      zip_uint8_t system = 0;
      zip_uint32_t attributes = 0;
      if (z->zip_file_get_external_attributes(zip, at, 0, &system, &attributes) == 0) {
        const mode_t mode = static_cast<mode_t>((attributes >> 16) & 0777);
        char path[LOADSAVE_NAME_MAX];
        LoadSave::_GetSaveFileName(path, sizeof path, target);
        if (mode != 0) chmod(path, mode);
      }
    }
    MemoryManager::Free(buffer);
  }
  z->zip_close(zip);
  return static_cast<int>(entries);
}
