// Small path services; see PathHelpers.h.
#include "platform/PathHelpers.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "data/LoadSave.h"
#include "platform/PlatformServices.h"
#include "run/RunGlobals.h"

namespace {

// Copies the text with its terminator into a memory-manager block, which the caller frees with
// MemoryManager::Free.
char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(MemoryManager::Alloc(text.size() + 1, __FILE__, __LINE__, false));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Resolves "." and ".." and repeated separators of an absolute path without touching the disk;
// ".." at the root stays at the root.
std::string Standardise(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  // The test is <= so the part after the last separator is still taken; a trailing '/' gives an
  // empty part, which is dropped. For "/a/./b//../c" the parts are a, b (dropped by ".."), c,
  // giving "/a/c".
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  // When every part resolved away, as for "/.." or "", the root is returned.
  return out.empty() ? "/" : out;
}

}  // namespace

void GetFullPathName(const char* path, char* out, int size) {
  if (out == nullptr || size < 1) return;
  std::string full = path != nullptr ? path : "";
  // A relative path such as "x/../y" under prefix "/data" becomes "/data/x/../y", then "/data/y".
  if (full.empty() || full[0] != '/') {
    const char* prefix = g_pWorkingDirectory != nullptr ? g_pWorkingDirectory : GetFilePrePend();
    full = std::string(prefix != nullptr ? prefix : "") + "/" + full;
  }
  const std::string standard = Standardise(full);
  // size is at least 1 here, so size - 1 cannot wrap.
  const size_t n = std::min(standard.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, standard.data(), n);
  out[n] = '\0';
}

char* GetCurrentDir() {
  char cwd[PATH_MAX];
  // When getcwd fails, for example on a folder longer than PATH_MAX, an empty copy is returned.
  return CopyText(getcwd(cwd, sizeof cwd) != nullptr ? cwd : "");
}

int OSX_GetSaveFileName(char* out, int size, const char* name) { return LoadSave::_GetSaveFileName(out, size, name); }

// For name "f" with argc 3 the text is "f:Arg1:Arg2:"; argc 1 gives "f:", and argc 0 gives "f".
char* CallExtensionFunction(void*, const char* name, void*, int argc) {
  std::string text = name != nullptr ? name : "";
  for (int i = 1; i < argc; ++i) text += ":Arg" + std::to_string(i);
  if (argc >= 1) text += ":";
  return CopyText(text);
}
