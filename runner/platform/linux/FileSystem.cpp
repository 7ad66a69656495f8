// Folder services over POSIX; see platform/FileSystem.h.
#include "platform/FileSystem.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

bool DirectoryExists(const char* path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

void iDeleteDirectory(const char* path) {
  if (!DirectoryExists(path)) return;
  // Children first (FTW_DEPTH); symbolic links are removed, never followed (FTW_PHYS).
  nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
