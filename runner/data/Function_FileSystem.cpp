// The file family's built-ins for files and folders, file search, file-name pieces, parameters,
// environment variables, zip extraction and CSV loading. See Function_File.h.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/FilePath.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/CSV.h"
#include "data/FileHooks.h"
#include "data/Function_File.h"
#include "data/LoadSave.h"
#include "data/Unzip.h"

// Value-initialised, so every hook pointer stays null until something sets it; each built-in
// checks before calling and falls back, so a search finds nothing and the parameter count is 0.
FileHooks g_FileHooks{};

namespace {

// The names of the current search; file_find_next walks them with m_index.
qzFindData g_FindList;
// Set only when file_find_first produced at least one name; until then file_find_next returns no
// text.
bool g_FindInProgress = false;

void ResultText(RValue& result, const std::string& text) { QZCreateString(&result, text.c_str()); }

// A string result without text (it reads as empty).
void ResultNoText(RValue& result) { QZCreateString(&result, static_cast<RefString*>(nullptr)); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Position of the last separator, or npos. Separators are ASCII, which never occurs inside a
// multi-byte UTF-8 character, so the byte search matches a character walk.
size_t LastSeparator(const std::string& s) { return s.find_last_of("/\\"); }

// An empty path is rejected before stat; true only for an existing directory.
bool IsFolder(const char* path) {
  struct stat st;
  return path[0] != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The name placed in the save area; callers treat an empty result as a name they refuse.
std::string SavePath(const char* name) {
  char path[LOADSAVE_NAME_MAX];
  LoadSave::_GetSaveFileName(path, sizeof path, name);
  return path;
}

// The folder (with its separator) of the name resolved in either area, or "" when the file is in
// neither.
std::string ResolvedFolder(const char* name) {
  char path[LOADSAVE_NAME_MAX];
  if (!File_ResolveExisting(name, path)) return "";
  std::string p = path;
  // For example, a resolved "/data/save/a.txt" gives "/data/save/".
  size_t at = LastSeparator(p);
  return at == std::string::npos ? "" : p.substr(0, at + 1);
}

}  // namespace

// ---- The search list ----

void qzFindData::AddFile(const char* path) {
  // Only '/' is looked for here, so the stored name is what follows the last '/', or the whole
  // path when there is none.
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
  // A name already listed is skipped, so each name appears once; the check is linear, so listing n
  // names costs about n²/2 comparisons.
  for (int i = 0; i < m_count; ++i)
    if (std::strcmp(m_pNames[i], name) == 0) return;
  // The array grows by one pointer per name, starting from null after Clear.
  m_pNames = static_cast<char**>(MemoryManager::ReAlloc(m_pNames, sizeof(char*) * static_cast<size_t>(m_count + 1), __FILE__, __LINE__, false));
  size_t n = std::strlen(name);
  m_pNames[m_count] = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  // Copies the terminating 0 as well (n + 1 bytes).
  std::memcpy(m_pNames[m_count], name, n + 1);
  ++m_count;
}

void qzFindData::Clear() {
  for (int i = 0; i < m_count; ++i) MemoryManager::Free(m_pNames[i]);
  MemoryManager::Free(m_pNames);
  m_pNames = nullptr;
  // Resetting the index as well lets the next search start from its first name.
  m_count = m_index = 0;
}

void File_FindClose() {
  g_FindList.Clear();
  // Also ends the walk, so a later file_find_next returns no text until file_find_first finds
  // something.
  g_FindInProgress = false;
}

// ---- Files and folders ----

void F_FileExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = QZGetString(args, 0);
  // 1 when the name is in either area, else 0.
  Result_Real(result, LoadSave::BundleFileExists(name) || LoadSave::SaveFileExists(name) ? 1 : 0);
}

void F_FileDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = QZGetString(args, 0);
  // Only the save area is touched: a file that exists only in the bundle gives 0, and the && skips
  // the removal.
  Result_Real(result, LoadSave::SaveFileExists(name) && LoadSave::RemoveSaveFile(name) ? 1 : 0);
}

void F_FileRename(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* from = QZGetString(args, 0);
  // A source missing from the save area leaves the result unset.
  if (!LoadSave::SaveFileExists(from)) return;
  const std::string source = SavePath(from), target = SavePath(QZGetString(args, 1));
  // An empty target path gives 0 without calling rename.
  Result_Real(result, !target.empty() && std::rename(source.c_str(), target.c_str()) == 0 ? 1 : 0);
}

void F_FileCopy(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Preset to -1 so every early return reports failure; 0 is set only after the write succeeds.
  Result_Real(result, -1);
  const char* source = QZGetString(args, 0);
  const char* target = QZGetString(args, 1);
  char path[LOADSAVE_NAME_MAX];
  unsigned char* data = nullptr;
  int length = 0;
  // The resolved path (save area first) is read; when it does not resolve, or its read gives
  // nothing, the bundle read is tried.
  if (File_ResolveExisting(source, path)) data = LoadSave::_ReadFile(path, &length);
  if (data == nullptr) data = LoadSave::ReadBundleFile(source, &length);
  if (data == nullptr) {
    dbg_csol->Output("Unable to open source file %s\n", source);
    return;
  }
  // The copy always lands in the save area, and the source data is freed whether or not the write
  // worked.
  const bool written = LoadSave::_WriteFileAt(SavePath(target).c_str(), data, length);
  MemoryManager::Free(data);
  if (!written) {
    dbg_csol->Output("Unable to open destination file %s\n", target);
    return;
  }
  Result_Real(result, 0);
}

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = QZGetString(args, 0);
  char path[LOADSAVE_NAME_MAX];
  // The save area is checked first; the bundle is checked only when the save area holds no such
  // folder.
  bool found = IsFolder(SavePath(name).c_str());
  if (!found) {
    LoadSave::_GetBundleFileName(path, sizeof path, name);
    found = IsFolder(path);
  }
  Result_Real(result, found ? 1 : 0);
}

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::string path = SavePath(QZGetString(args, 0));
  // An empty save path gives 0 and nothing is created.
  Result_Real(result, !path.empty() && ForceDirectories(path.data()) ? 1 : 0);
}

// A folder of the save area goes with its content. An area's own folder, or one holding an area,
// is refused as an outside name is: it names a folder to directory_exists and directory_create,
// but removing it would take every save, and the game's files where the two share a folder.
void F_DirectoryDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const std::string path = SavePath(QZGetString(args, 0));
  // The result is never set, whatever happens.
  if (!path.empty() && !LoadSave::_HoldsAnArea(path.c_str())) DestroyDir(path.c_str());
}

// Always 0, whatever the argument.
void F_FileAttributes(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0); }

// ---- Search ----

void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // No text first, so every early exit returns an empty string; File_FindClose then drops any
  // earlier search.
  ResultNoText(result);
  File_FindClose();
  const char* mask = QZGetString(args, 0);
  char bundle[LOADSAVE_NAME_MAX];
  LoadSave::_GetBundleFileName(bundle, sizeof bundle, mask);
  const std::string save = SavePath(mask);
  // The mask is given in both areas' forms, with the second argument passed on; without the hook
  // the list stays empty.
  if (g_FileHooks.createFindData != nullptr) g_FileHooks.createFindData(&g_FindList, save.c_str(), bundle, QZGetInt32(args, 1));
  if (g_FindList.m_count == 0) return;
  g_FindInProgress = true;
  // The first name is returned while m_index stays 0.
  QZCreateString(&result, g_FindList.m_pNames[0]);
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int, RValue*) {
  ResultNoText(result);
  if (!g_FindInProgress) return;
  // Increments before reading: after file_find_first (index 0) the first call returns name 1; past
  // the end it returns no text.
  ++g_FindList.m_index;
  if (g_FindList.m_index < g_FindList.m_count) QZCreateString(&result, g_FindList.m_pNames[g_FindList.m_index]);
}

void F_FileFindClose(RValue&, CInstance*, CInstance*, int, RValue*) { File_FindClose(); }

// ---- File-name pieces ----

void F_FilenameName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const std::string name = QZGetString(args, 0);
  size_t at = LastSeparator(name);
  // For example, "a/b\\c.txt" gives "c.txt"; a name without a separator comes back whole.
  ResultText(result, at == std::string::npos ? name : name.substr(at + 1));
}

void F_FilenamePath(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const uint32_t kind = RValue_Kind(&args[0]);
  // Undefined, null, or a string without text raises an error and leaves the result unset.
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || (kind == VALUE_STRING && RValue_GetText(&args[0]) == nullptr)) {
    QZError("null string passed to filename_path");
    return;
  }
  const std::string name = QZGetString(args, 0);
  if (name.empty()) return ResultText(result, "");
  size_t at = LastSeparator(name);
  // With a separator the text up to and including the last one is kept; a bare name takes the
  // folder of the file resolved in either area, or "" when it is in neither.
  std::string path = at != std::string::npos ? name.substr(0, at + 1) : ResolvedFolder(name.c_str());
  if (!path.empty() && !IsSeparator(path.back())) path += '/';
  ResultText(result, path);
}

void F_FilenameDir(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const uint32_t kind = RValue_Kind(&args[0]);
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || (kind == VALUE_STRING && RValue_GetText(&args[0]) == nullptr)) {
    QZError("null string passed to filename_dir");
    return;
  }
  const std::string name = QZGetString(args, 0);
  size_t at = LastSeparator(name);
  // Here the last separator is dropped: "a/b/c.txt" gives "a/b".
  std::string dir = at != std::string::npos ? name.substr(0, at) : ResolvedFolder(name.c_str());
  // Trims one more trailing separator only when two or more characters remain, so "a//b.txt" gives
  // "a" but a lone "/" stays.
  if (dir.size() >= 2 && IsSeparator(dir.back())) dir.pop_back();
  ResultText(result, dir);
}

// Returns the argument unchanged.
void F_FilenameDrive(RValue& result, CInstance*, CInstance*, int, RValue* args) { ResultText(result, QZGetString(args, 0)); }

void F_FilenameExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const std::string name = QZGetString(args, 0);
  size_t dot = name.rfind('.');
  // The extension keeps its dot: "a.tar.gz" gives ".gz"; no dot gives "".
  ResultText(result, dot == std::string::npos ? "" : name.substr(dot));
}

void F_FilenameChangeExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const std::string name = QZGetString(args, 0), ext = QZGetString(args, 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) return ResultText(result, name.substr(0, dot) + ext);
  // Without a dot a missing '.' is supplied: "a" with "png" or ".png" gives "a.png"; an empty
  // extension leaves "a". With a dot the text after it is replaced: "a.txt" with ".png" gives
  // "a.png".
  ResultText(result, !ext.empty() && ext[0] != '.' ? name + "." + ext : name + ext);
}

// ---- Parameters and environment ----

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_FileHooks.argumentCount != nullptr ? g_FileHooks.argumentCount() : 0);
}

void F_ParameterString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int n = QZGetInt32(args, 0);
  const int count = g_FileHooks.argumentCount != nullptr ? g_FileHooks.argumentCount() : 0;
  // An index outside 0..count-1, or a missing hook, gives no text.
  if (n >= 0 && n < count && g_FileHooks.argument != nullptr) QZCreateString(&result, g_FileHooks.argument(n));
  else ResultNoText(result);
}

void F_EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // An unset variable gives no text rather than an empty string.
  const char* value = std::getenv(QZGetString(args, 0));
  if (value != nullptr) QZCreateString(&result, value);
  else ResultNoText(result);
}

// ---- Zip and CSV ----

int LoadSave::_ExpandCompressedFile(const char* target, const char* zip, char* names, int slotSize, int slotCount) {
  // The arguments are passed on reordered: archive first, then the target folder, slot count, slot
  // size and the names buffer.
  return Command_Unzip(zip, target, slotCount, slotSize, names);
}

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* archive = QZGetString(args, 0);
  char path[LOADSAVE_NAME_MAX];
  // The archive is looked for in the save area and then the bundle; when it is in neither, its
  // save-area path is used.
  if (!File_ResolveExisting(archive, path)) LoadSave::_GetSaveFileName(path, sizeof path, archive);
  const std::string folder = SavePath(QZGetString(args, 1));
  // The destination is always in the save area, and no names are collected (null buffer, 0 slots);
  // the result is whatever the expansion returns.
  Result_Real(result, LoadSave::_ExpandCompressedFile(folder.c_str(), path, nullptr, 0, 0));
}

void F_LoadCSV(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Stays -1 when the argument is not a string.
  Result_Real(result, -1);
  if (RValue_Kind(&args[0]) != VALUE_STRING) {
    QZError("load_csv - parameter should be a filename");
    return;
  }
  Result_Real(result, LoadCSV(QZGetString(args, 0)));
}
