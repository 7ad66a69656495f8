// File-name helpers; see FilePath.h.
#include "core/FilePath.h"

#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"

// File_TempDir and File_TempFile return null while this is null; otherwise File_TempFile builds
// its names under it.
char* tempdir = nullptr;

namespace {
bool NoFile(const char*) { return false; }
}  // namespace
// FileExists answers through this pointer after its own null check, so replacing it changes every
// existence test at once, including the retry loop of File_TempFile.
bool (*g_pFileAreasHave)(const char* name) = NoFile;

namespace {
// Copies n bytes from begin and adds the terminator, so a prefix of a longer string can be taken;
// a failed allocation gives null, which the Extract helpers hand straight back.
char* CopyOf(const char* begin, size_t n) {
  char* text = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  if (text == nullptr) return nullptr;
  memcpy(text, begin, n);
  text[n] = '\0';
  return text;
}

inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The last separator of path, or null. Separators are ASCII, and ASCII bytes never occur inside a
// UTF-8 multi-byte sequence, so a byte search finds the same place as a character walk.
const char* LastSeparator(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* backslash = strrchr(path, '\\');
  if (slash == nullptr) return backslash;
  if (backslash == nullptr) return slash;
  // With both kinds present the later address wins: in "dir\sub/file" the '/' is chosen.
  return slash > backslash ? slash : backslash;
}
}  // namespace

char* ExtractFilePath(const char* path, bool keepSeparator) {
  if (path == nullptr) return CopyOf("", 0);
  const char* sep = LastSeparator(path);
  if (sep == nullptr) return CopyOf("", 0);
  // For "a/b/c.txt" the separator is at offset 3, giving "a/b" or, with keepSeparator, "a/b/"; for
  // "/x" the result is "" (or "/").
  return CopyOf(path, static_cast<size_t>(sep - path) + (keepSeparator ? 1 : 0));
}

char* ExtractFileName(const char* path) {
  if (path == nullptr) return CopyOf("", 0);
  const char* sep = LastSeparator(path);
  // A path ending in a separator, such as "a/b/", gives the empty name.
  const char* name = sep != nullptr ? sep + 1 : path;
  return CopyOf(name, strlen(name));
}

char* ExtractFileExt(const char* path) {
  if (path == nullptr) return CopyOf("", 0);
  const char* dot = strrchr(path, '.');
  if (dot == nullptr) return CopyOf("", 0);
  return CopyOf(dot, strlen(dot));
}

char* ExtractFileDrive(const char* path) {
  if (path == nullptr) return CopyOf("", 0);
  return CopyOf(path, strlen(path));
}

bool IsPathDelimiter(const char* path, int i) {
  // i <= 0 is refused, so a separator at byte 0 (a leading root '/') never counts.
  if (path == nullptr || i <= 0) return false;
  size_t length = strlen(path);
  return static_cast<size_t>(i) < length && IsSeparator(path[i]);
}

const char* ExcludeTrailingPathDelimiter(const char* path) {
  if (path == nullptr) return path;
  size_t length = strlen(path);
  // The path's own bytes are overwritten, so the caller's buffer must be writable; a lone "/" is
  // kept, and "a//" only becomes "a/".
  if (length >= 2 && IsSeparator(path[length - 1])) const_cast<char*>(path)[length - 1] = '\0';
  return path;
}

bool ForceDirectories(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  ExcludeTrailingPathDelimiter(path);
  if (DirectoryExists(path)) return true;
  // Short names ("ab", "a/") are created like any other; only an empty parent ends the climb.
  bool result = true;
  // Climbs one level per call: for "x/y/z" the recursion creates "x", then "x/y", then "x/y/z"; an
  // empty parent, as for "x" or "/x", or a parent equal to path ends the climb.
  char* parent = ExtractFilePath(path, false);
  if (parent == nullptr) return false;
  if (parent[0] != '\0' && strcmp(parent, path) != 0) result = ForceDirectories(parent);
  MemoryManager::Free(parent);
  // Checked again after the parents are made; an existing directory returns the parents' result
  // without calling mkdir.
  if (DirectoryExists(path)) return result;
  return mkdir(path, 0775) == 0;
}

bool FileExists(const char* name) {
  if (name == nullptr) return false;
  return g_pFileAreasHave(name);
}

bool DirectoryExists(const char* path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

void iDeleteDirectory(const char* path) {
  // A missing path or a non-directory returns before nftw; 16 is the most directory descriptors
  // nftw may hold open at once.
  if (!DirectoryExists(path)) return;
  // Children first (FTW_DEPTH); symbolic links are removed, never followed (FTW_PHYS).
  nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void DestroyDir(const char* path) { iDeleteDirectory(path); }

char* File_TempDir() {
  if (tempdir == nullptr) return nullptr;
  return CopyOf(tempdir, strlen(tempdir));
}

char* File_TempFile(const char* ext) {
  if (tempdir == nullptr || ext == nullptr) return nullptr;
  char name[4096];
  do {
    // Numbers run from 0 to 99999; the loop repeats until FileExists denies the name, so with the
    // default NoFile the first name is taken.
    snprintf(name, sizeof name, "%s/a%d%s", tempdir, static_cast<int>(random() % 100000), ext);
  } while (FileExists(name));
  return CopyOf(name, strlen(name));
}

// Both execute helpers return false without running anything; CreateTempDir returns true and the
// remaining functions do nothing.
bool File_ShellExecute(const char*, const char*, const char*) { return false; }
bool File_Execute(const char*, const char*, const char*, bool) { return false; }
bool CreateTempDir(const char*) { return true; }
void MakeTempDir() {}
void DestroyTempDir() {}
void INITIALIZE_Support_File() {}
void FINALIZE_Support_File() {}
