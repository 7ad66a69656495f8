// The file search behind file_find_first over Linux (PlatformBackends.h): the C library's glob,
// and names brought to composed form (NFC) with utf8proc, so that a name stored decomposed (as some
// file systems and copying tools leave accented letters) compares equal to the same name typed in a
// script.
#include <glob.h>
#include <utf8proc.h>

#include <cstdlib>
#include <cstring>

#include "data/FileHooks.h"
#include "platform/PlatformBackends.h"

namespace {

void AddMatches(qzFindData* list, const char* pattern) {
  if (pattern == nullptr || *pattern == '\0') return;
  glob_t found{};
  if (glob(pattern, 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      const char* path = found.gl_pathv[i];
      const char* slash = std::strrchr(path, '/');
      const char* name = slash != nullptr ? slash + 1 : path;
      // ASCII names are composed already. A name that is not valid UTF-8 cannot be composed and is
      // listed as it is stored.
      bool ascii = true;
      for (const char* c = name; *c != '\0' && ascii; ++c) ascii = static_cast<unsigned char>(*c) < 0x80;
      char* composed =
          ascii ? nullptr : reinterpret_cast<char*>(utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(name)));
      list->AddFile(composed != nullptr ? composed : name);
      std::free(composed);
    }
  }
  globfree(&found);
}

}  // namespace

void CreateFindData(qzFindData* list, const char* savePattern, const char* bundlePattern, double) {
  AddMatches(list, savePattern);
  AddMatches(list, bundlePattern);
}
