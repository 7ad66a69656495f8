// Zip extraction; see Unzip.h.
#include "data/Unzip.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <string>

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

// Entries are copied through a buffer of this many bytes, whatever size they claim.
constexpr zip_uint64_t kPieceBytes = 64 * 1024;

// The open entry read piece by piece for LoadSave::_WriteFilePieces. It fails when the entry
// cannot be read or its bytes do not come to the size the archive records for it.
struct EntryPieces {
  const LibZip* z;
  zip_file_t* file;
  unsigned char* buffer;
  zip_uint64_t expected;
  zip_uint64_t done = 0;
  bool damaged = false;
};

int NextPiece(void* context, const void** piece) {
  auto* e = static_cast<EntryPieces*>(context);
  // One byte past the recorded size is asked for at the end, so an entry longer than its record
  // is caught too.
  const zip_uint64_t asked = std::min<zip_uint64_t>(kPieceBytes, e->expected - e->done + 1);
  const zip_int64_t got = e->z->zip_fread(e->file, e->buffer, asked);
  if (got < 0 || static_cast<zip_uint64_t>(got) > e->expected - e->done) {
    e->damaged = true;
    return -1;
  }
  if (got == 0) {
    if (e->done == e->expected) return 0;
    e->damaged = true;
    return -1;
  }
  e->done += static_cast<zip_uint64_t>(got);
  *piece = e->buffer;
  return static_cast<int>(got);
}

// Free bytes of the file system holding path, found through its nearest existing folder; the
// most an entry may take there.
zip_uint64_t FreeBytesAt(const char* path) {
  std::string folder = path;
  for (;;) {
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    struct statvfs fs;
    if (statvfs(folder.c_str(), &fs) == 0)
      return static_cast<zip_uint64_t>(fs.f_bavail) * static_cast<zip_uint64_t>(fs.f_frsize);
    if (folder == "/" || folder == ".") return 0;
  }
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
  unsigned char* buffer = nullptr;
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
    // The file writer takes at most 2 GB, and an entry must fit in the space left where it goes;
    // an archive may claim any size for an entry.
    // The folder is resolved already: mapped again, a folder of the save area that is also a
    // name of the game's folder (the game's folder inside the save area) would move elsewhere.
    // Some archivers separate folders with "\": the entry goes to the same folders as with "/".
    char path[LOADSAVE_NAME_MAX] = "";
    if (folder[0] != '\0' && std::strlen(folder) + std::strlen(name) + 2 < LOADSAVE_RESOLVED_MAX) {
      std::snprintf(path, sizeof path, "%s/%s", folder, name);
      std::replace(path + std::strlen(folder) + 1, path + std::strlen(path), '\\', '/');
    }
    if (path[0] == '\0') {
      dbg_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
      continue;
    }
    if (stat.size > 0x7FFFFFFF || stat.size > FreeBytesAt(path)) {
      dbg_csol->Output("UNZIP: Entry too large to extract: %s\n", name);
      continue;
    }
    zip_file_t* file = z->zip_fopen_index(zip, at, 0);
    if (file == nullptr) continue;
    if (buffer == nullptr)
      buffer = static_cast<unsigned char*>(MemoryManager::Alloc(kPieceBytes, __FILE__, __LINE__, false));
    EntryPieces pieces{z, file, buffer, stat.size};
    EnsureDirectoryIsCreated(path);
    const bool written = buffer != nullptr && LoadSave::_WriteFilePieces(path, NextPiece, &pieces);
    z->zip_fclose(file);
    if (pieces.damaged) {
      dbg_csol->Output("UNZIP: Entry damaged, not extracted: %s\n", name);
    } else if (!written) {
      dbg_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
    } else {
      zip_uint8_t system = 0;
      zip_uint32_t attributes = 0;
      if (z->zip_file_get_external_attributes(zip, at, 0, &system, &attributes) == 0) {
        const mode_t mode = static_cast<mode_t>((attributes >> 16) & 0777);
        if (mode != 0) chmod(path, mode);
      }
    }
  }
  MemoryManager::Free(buffer);
  z->zip_close(zip);
  return static_cast<int>(entries);
}
