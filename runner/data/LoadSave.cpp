// The bundle and save file areas: name mapping, whitelists, whole-file reads and the atomic
// whole-file write. See LoadSave.h; the in-memory files are in LoadSaveFile.cpp.
#include "data/LoadSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/FilePath.h"
#include "core/MemoryManager.h"
#include "core/UTF8.h"
#include "data/FileWriter.h"

QZWhitelistFilename* g_pLoadWhitelist = nullptr;
QZWhitelistFilename* g_pSaveWhitelist = nullptr;

namespace {

FileAreaSource g_Source{};

const char* Text(const char* (*get)()) {
  const char* t = get != nullptr ? get() : nullptr;
  return t != nullptr ? t : "";
}

// The working directory, or null before start-up sets it.
const char* Working() { return g_Source.workingDirectory != nullptr ? g_Source.workingDirectory() : nullptr; }


bool SandboxDisabled() { return g_Source.sandboxDisabled != nullptr && g_Source.sandboxDisabled(); }

bool StartsWith(const char* text, const char* prefix, size_t n) { return std::strncmp(text, prefix, n) == 0; }

// Standardises an absolute path in place: "." and empty components go, ".." removes the component
// before it (never climbing above the root), no trailing "/" except for the root itself.
void Standardise(char* path) {
  char* out = path;
  const char* p = path;
  while (*p != '\0') {
    while (*p == '/') ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && *p != '/') ++p;
    size_t n = static_cast<size_t>(p - start);
    if (n == 1 && start[0] == '.') continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      while (out > path && *(out - 1) != '/') --out;
      if (out > path) --out;
      continue;
    }
    *out++ = '/';
    std::memmove(out, start, n);
    out += n;
  }
  if (out == path) *out++ = '/';
  *out = '\0';
}

// A folder text with exactly one trailing "/" (empty stays empty); an absolute folder is
// standardised as full paths are ("//", "." and ".." gone), so that a folder from the environment
// such as "$HOME/" compares with the full paths of names.
void Folder(const char* t, char* out) {
  if (t == nullptr) t = "";
  size_t n = strnlen(t, LOADSAVE_NAME_MAX - 2);
  std::memcpy(out, t, n);
  out[n] = '\0';
  if (out[0] == '/') {
    Standardise(out);
    n = std::strlen(out);
  }
  if (n > 0 && out[n - 1] != '/') out[n++] = '/';
  out[n] = '\0';
}

// The full path of name: an absolute name as it is, any other name below the working directory
// (the bundle prefix when none is set); "~" expanded; standardised; cut to 2047 bytes.
void FullPath(const char* name, char* out) {
  char joined[2 * LOADSAVE_NAME_MAX];
  if (name[0] == '~' && (name[1] == '/' || name[1] == '\0')) {
    const char* home = std::getenv("HOME");
    std::snprintf(joined, sizeof joined, "%s/%s", home != nullptr ? home : "", name + 1);
  } else if (name[0] == '/') {
    std::snprintf(joined, sizeof joined, "%s", name);
  } else {
    const char* base = Working();
    if (base == nullptr) base = Text(g_Source.bundlePrefix);
    std::snprintf(joined, sizeof joined, "%s/%s", base, name);
  }
  for (char* c = joined; *c != '\0'; ++c)
    if (*c == '\\') *c = '/';
  Standardise(joined);
  const size_t n = strnlen(joined, LOADSAVE_NAME_MAX - 1);
  std::memcpy(out, joined, n);
  out[n] = '\0';
}

// Hands a mapping's result to the caller: refused (the empty name) when it is too long for the
// file built-ins. A result that does not fit the caller's destination of size bytes is not written
// (only the empty name, when there is room for it) and gives -1.
int Finish(const char* result, char* destination, int size) {
  size_t n = std::strlen(result);
  if (n >= LOADSAVE_RESOLVED_MAX) n = 0;
  if (size <= 0) return -1;
  if (n >= static_cast<size_t>(size)) {
    destination[0] = '\0';
    return -1;
  }
  for (size_t i = 0; i < n; ++i) destination[i] = result[i] == '\\' ? '/' : result[i];
  destination[n] = '\0';
  return 0;
}

bool PathExists(const char* path) {
  if (path[0] == '\0') return false;
  FileWriter_WaitForPath(path);
  struct stat st;
  return stat(path, &st) == 0;
}

// Which area a full path belongs to. The game's folder and the save area may nest either way or be
// one folder (a game unpacked into its own save area): a path inside both belongs to the inner one,
// and to the game's folder when they are the same folder. Both mappings ask this one question: a
// save area inside the game's folder keeps its paths as they are and they are no bundle files; a
// game's folder that is the save area, or lies inside it, keeps its bundle names.
// A full path lies in a folder (its text ending in "/") when it is below it or is the folder
// itself, which a standardised full path spells without the trailing "/".
bool Inside(const char* full, const char* folder) {
  const size_t n = std::strlen(folder);
  if (n == 0) return false;
  return StartsWith(full, folder, n) || (std::strlen(full) == n - 1 && StartsWith(full, folder, n - 1));
}

// The part of a full path inside folder after the folder's "/": empty for the folder itself.
const char* Rest(const char* full, const char* folder) {
  const size_t n = std::strlen(folder);
  return std::strlen(full) >= n ? full + n : full + std::strlen(full);
}

enum class Area { kNeither, kGame, kSave };
Area OwnerOf(const char* full, const char* save, const char* gameFolder) {
  const bool inSave = Inside(full, save), inGame = Inside(full, gameFolder);
  if (inSave && inGame) return std::strlen(save) > std::strlen(gameFolder) ? Area::kSave : Area::kGame;
  return inSave ? Area::kSave : inGame ? Area::kGame : Area::kNeither;
}

void LowerCaseRule(char* from) {
  for (char* c = from; *c != '\0'; ++c) {
    if (*c == ' ') *c = '_';
    else *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
}

}  // namespace

void LoadSave_SetAreaSource(const FileAreaSource& source) { g_Source = source; }

// ---- Whitelists ----

bool IsFilenameInWhiteList(const QZWhitelistFilename* list, const char* path) {
  if (path == nullptr) return false;
  for (const QZWhitelistFilename* e = list; e != nullptr; e = e->m_pNext) {
    if (e->m_bFolder) {
      if (utf8_strncmp(e->m_pText, path, utf8_strlen(e->m_pText)) == 0) return true;
    } else if (utf8_stricmp(e->m_pText, path) == 0) {
      return true;
    }
  }
  return false;
}

bool IsDirectoryInWhitelist(const QZWhitelistFilename* list, const char* path) {
  if (path == nullptr) return false;
  for (const QZWhitelistFilename* e = list; e != nullptr; e = e->m_pNext)
    if (e->m_bFolder && utf8_strncmp(e->m_pText, path, utf8_strlen(e->m_pText)) == 0) return true;
  return false;
}

void AddToWhiteList(QZWhitelistFilename** list, const char* path, bool folder) {
  if (list == nullptr || path == nullptr) return;
  auto* node = static_cast<QZWhitelistFilename*>(MemoryManager::Alloc(sizeof(QZWhitelistFilename), __FILE__, __LINE__, true));
  size_t n = std::strlen(path);
  node->m_pText = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  std::memcpy(node->m_pText, path, n + 1);
  node->m_bFolder = folder;
  node->m_pNext = *list;
  *list = node;
}

void FreeWhiteLists() {
  for (QZWhitelistFilename** list : {&g_pLoadWhitelist, &g_pSaveWhitelist}) {
    while (*list != nullptr) {
      QZWhitelistFilename* next = (*list)->m_pNext;
      MemoryManager::Free((*list)->m_pText);
      MemoryManager::Free(*list);
      *list = next;
    }
  }
}

void EnsureDirectoryIsCreated(const char* path) {
  if (path == nullptr) return;
  const char* cut = std::strrchr(path, '\\');
  if (cut == nullptr) cut = std::strrchr(path, '/');
  if (cut == nullptr || cut == path) return;
  char folder[LOADSAVE_NAME_MAX];
  size_t n = static_cast<size_t>(cut - path);
  if (n >= sizeof folder) return;
  std::memcpy(folder, path, n);
  folder[n] = '\0';
  ForceDirectories(folder);
}

// ---- Mapping ----

int LoadSave::_GetBundleFileName(char* destination, int size, const char* name) {
  if (name == nullptr) {
    Finish("", destination, size);
    return -1;
  }
  char result[LOADSAVE_NAME_MAX] = "";
  char full[LOADSAVE_NAME_MAX], prefix[LOADSAVE_NAME_MAX], working[LOADSAVE_NAME_MAX], current[LOADSAVE_NAME_MAX];
  FullPath(name, full);
  Folder(Text(g_Source.bundlePrefix), prefix);
  const char* w = Working();
  Folder(w, working);
  if (getcwd(current, sizeof current) == nullptr) current[0] = '\0';
  const size_t c = std::strlen(current), p = std::strlen(prefix);
  char save[LOADSAVE_NAME_MAX];
  Folder(Text(g_Source.savePrefix), save);

  if (OwnerOf(full, save, w != nullptr ? working : prefix) == Area::kSave) {
    if (SandboxDisabled() || IsFilenameInWhiteList(g_pLoadWhitelist, full)) std::snprintf(result, sizeof result, "%s", full);
  } else if (c > 0 && std::strcmp(current, "/") != 0 && StartsWith(full, current, c) && full[c] == '/') {
    // Below the current directory: relative to it, the name is a bundle name. The case rule
    // applies to the part inside the bundle only; the bundle's own folder keeps its spelling.
    if (!StartsWith(prefix, current, c)) {
      std::snprintf(result, sizeof result, "%s%s", prefix, full + c + 1);
      LowerCaseRule(result + p);
    } else {
      std::snprintf(result, sizeof result, "%s", full);
      LowerCaseRule(result + (StartsWith(full, prefix, p) ? p : c + 1));
    }
  } else if (w != nullptr && Inside(full, working)) {
    std::snprintf(result, sizeof result, "%s%s", prefix, Rest(full, working));
    LowerCaseRule(result + p);
  } else if (SandboxDisabled() || IsFilenameInWhiteList(g_pLoadWhitelist, full)) {
    std::snprintf(result, sizeof result, "%s", full);
  }
  return Finish(result, destination, size);
}

int LoadSave::_GetSaveFileName(char* destination, int size, const char* name) {
  if (name == nullptr) {
    Finish("", destination, size);
    return -1;
  }
  char result[LOADSAVE_NAME_MAX] = "";
  char full[LOADSAVE_NAME_MAX], save[LOADSAVE_NAME_MAX], working[LOADSAVE_NAME_MAX];
  FullPath(name, full);
  Folder(Text(g_Source.savePrefix), save);
  Folder(Working(), working);
  const Area owner = OwnerOf(full, save, working);
  if (owner == Area::kSave) {
    std::snprintf(result, sizeof result, "%s", full);
  } else if (owner == Area::kGame) {
    std::snprintf(result, sizeof result, "%s%s", save, Rest(full, working));
  } else if (SandboxDisabled() || IsFilenameInWhiteList(g_pSaveWhitelist, full)) {
    std::snprintf(result, sizeof result, "%s", full);
  }
  return Finish(result, destination, size);
}

bool LoadSave::BundleFileExists(const char* name) {
  char path[LOADSAVE_NAME_MAX];
  _GetBundleFileName(path, sizeof path, name);
  return PathExists(path);
}

namespace {
bool InEitherArea(const char* name) { return LoadSave::SaveFileExists(name) || LoadSave::BundleFileExists(name); }
// The file-name helpers ask the save area, then the bundle.
[[maybe_unused]] const bool g_fileAreasSet = (g_pFileAreasHave = InEitherArea, true);
}  // namespace

bool LoadSave::SaveFileExists(const char* name) {
  char path[LOADSAVE_NAME_MAX];
  _GetSaveFileName(path, sizeof path, name);
  return PathExists(path);
}

// ---- Whole files ----

// Whether a name taken as given (relative names against the current directory) lies inside the
// bundle or the save area, or is admitted outside them. Reading names as given must not open a
// way around the refusal of outside names.
static bool AdmittedAsGiven(const char* name) {
  char full[2 * LOADSAVE_NAME_MAX], current[LOADSAVE_NAME_MAX];
  if (name[0] == '/') {
    std::snprintf(full, sizeof full, "%s", name);
  } else {
    if (getcwd(current, sizeof current) == nullptr) return false;
    std::snprintf(full, sizeof full, "%s/%s", current, name);
  }
  Standardise(full);
  if (SandboxDisabled() || IsFilenameInWhiteList(g_pLoadWhitelist, full)) return true;
  char folder[LOADSAVE_NAME_MAX];
  for (const char* area : {Text(g_Source.bundlePrefix), Text(g_Source.savePrefix), Working()}) {
    Folder(area, folder);
    if (folder[0] != '\0' && StartsWith(full, folder, std::strlen(folder))) return true;
  }
  return false;
}

unsigned char* LoadSave::ReadBundleFile(const char* name, int* size) {
  if (name == nullptr) return nullptr;
  struct stat st;
  if (name[0] != '\0' && stat(name, &st) == 0 && AdmittedAsGiven(name)) return _ReadFile(name, size);
  char path[LOADSAVE_NAME_MAX];
  _GetBundleFileName(path, sizeof path, name);
  return _ReadFile(path, size);
}

unsigned char* LoadSave::ReadSaveFile(const char* name, int* size) {
  char path[LOADSAVE_NAME_MAX];
  _GetSaveFileName(path, sizeof path, name);
  return _ReadFile(path, size);
}

// A read of a file the background writer still has to write waits for that write (as does an
// existence test), so it sees the bytes last handed over for the file.
unsigned char* LoadSave::_ReadFile(const char* path, int* size) {
  if (path == nullptr) return nullptr;
  if (path[0] != '\0') FileWriter_WaitForPath(path);
  FILE* f = path[0] != '\0' ? ::fopen(path, "rb") : nullptr;
  struct stat st;
  // Only regular files are read: a folder opens but has no bytes, and a length past 2 GB does not
  // fit the 32-bit sizes of buffers and streams.
  if (f != nullptr && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= 0x7FFFF000)) {
    ::fclose(f);
    f = nullptr;
    errno = EISDIR;
  }
  if (f == nullptr) {
    char prefix[1024];
    std::snprintf(prefix, sizeof prefix, "_ReadFile : %s ", path);
    perror(prefix);
    dbg_csol->Output("filename is %s\n", path);
    return nullptr;
  }
  char iobuf[32768];
  setvbuf(f, iobuf, _IOFBF, sizeof iobuf);
  const size_t length = static_cast<size_t>(st.st_size);
  auto* data = static_cast<unsigned char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
  if (data == nullptr) {
    ::fclose(f);
    return nullptr;
  }
  data[length] = 0;
  size_t done = 0;
  while (done < length) {
    size_t n = ::fread(data + done, 1, length - done, f);
    if (n == 0) {
      // The file shrank while it was read: the rest stays zero.
      printf("read underflow detected");
      std::memset(data + done, 0, length - done);
      break;
    }
    done += n;
  }
  ::fclose(f);
  if (size != nullptr) *size = static_cast<int>(length);
  return data;
}

bool LoadSave::WriteFile(const char* name, const void* data, int length, void*) {
  char path[LOADSAVE_NAME_MAX];
  _GetSaveFileName(path, sizeof path, name);
  return _WriteFileAt(path, data, length);
}

bool LoadSave::_WriteFileAt(const char* path, const void* data, int length) {
  if (path == nullptr || path[0] == '\0') return false;
  EnsureDirectoryIsCreated(path);
  return _WriteFile(path, data, length);
}

bool (*g_pWriteFileBeforeRename)(const char* temporary, const char* target) = nullptr;

namespace {

// The one piece of a whole-buffer write.
struct WholeBuffer {
  const void* data;
  int length;
  bool given;
};

int NextOfWholeBuffer(void* context, const void** piece) {
  auto* whole = static_cast<WholeBuffer*>(context);
  if (whole->given) return 0;
  whole->given = true;
  *piece = whole->data;
  return whole->length;
}

bool WriteAll(int fd, const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool LoadSave::_WriteFile(const char* path, const void* data, int length) {
  if (length < 0 || (data == nullptr && length > 0)) return false;
  WholeBuffer whole{data, length, length == 0};
  return _WriteFilePieces(path, NextOfWholeBuffer, &whole);
}

bool LoadSave::_WriteFilePieces(const char* path, PieceSource next, void* context) {
  if (path == nullptr || path[0] == '\0') return false;
  // A temporary beside the target (same file system, so the rename is atomic), made with the
  // permissions an ordinary create would give; an existing target's permissions are kept.
  static std::atomic<unsigned> counter{0};
  char temp[LOADSAVE_NAME_MAX + 64];
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::snprintf(temp, sizeof temp, "%s.tmp%d.%u", path, static_cast<int>(getpid()), counter.fetch_add(1));
    fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    perror("_WriteFile");
    return false;
  }
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
  bool ok = true;
  bool sourceFailed = false;
  for (;;) {
    const void* piece = nullptr;
    const int length = next(context, &piece);
    if (length == 0) break;
    if (length < 0 || piece == nullptr) {
      ok = false;
      sourceFailed = true;
      break;
    }
    if (!WriteAll(fd, static_cast<const char*>(piece), static_cast<size_t>(length))) {
      ok = false;
      break;
    }
  }
  if (ok && fdatasync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && g_pWriteFileBeforeRename != nullptr && !g_pWriteFileBeforeRename(temp, path)) return false;
  if (ok && rename(temp, path) != 0) ok = false;
  if (!ok) {
    // The source says why it failed; only a failure of the disk is the system's to report.
    if (!sourceFailed) perror("_WriteFile");
    unlink(temp);
  }
  return ok;
}

bool LoadSave::RemoveSaveFile(const char* name) {
  char path[LOADSAVE_NAME_MAX];
  _GetSaveFileName(path, sizeof path, name);
  return path[0] != '\0' && remove(path) == 0;
}

bool LoadSave::_HoldsAnArea(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  char folder[LOADSAVE_NAME_MAX];
  Folder(path, folder);
  const size_t n = std::strlen(folder);
  char area[LOADSAVE_NAME_MAX];
  for (const char* given : {Text(g_Source.savePrefix), Text(g_Source.bundlePrefix), Working()}) {
    Folder(given, area);
    if (area[0] != '\0' && StartsWith(area, folder, n)) return true;
  }
  return false;
}

void LoadSave::SetUp(IniFile*) {}
