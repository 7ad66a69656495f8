// The dynamic loader for native extensions: dlopen with lazy binding. "@loader_path/" becomes the
// folder of the executable (/proc/self/exe), as the loader of the original platform reads it. An
// extension's references to its own names bind to its own definitions first (RTLD_DEEPBIND): where
// the runner's names are visible to loaded libraries (the test programs link the runner as a shared
// library), a global of the runner with the same name as one of the extension's must not take its
// place. The sanitizer builds link the runner into the executable, which exports none of its names,
// and their runtimes refuse RTLD_DEEPBIND: there extensions open without it.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/ExtensionLibrary.h"

namespace {

constexpr char kLoaderPath[] = "@loader_path/";

#if defined(QZ_SANITIZE) || defined(QZ_TSAN)
constexpr int kOpenFlags = RTLD_LAZY;
#else
constexpr int kOpenFlags = RTLD_LAZY | RTLD_DEEPBIND;
#endif

// The executable's folder with a trailing '/', or "./" when it cannot be read.
std::string ExecutableFolder() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "./";
  std::string path(exe, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace

void* ExtLibrary_Open(const char* path, const char** error) {
  if (error != nullptr) *error = "";
  if (path == nullptr) return nullptr;
  void* library;
  if (std::strncmp(path, kLoaderPath, sizeof kLoaderPath - 1) == 0) {
    std::string full = ExecutableFolder() + (path + sizeof kLoaderPath - 1);
    library = dlopen(full.c_str(), kOpenFlags);
  } else {
    library = dlopen(path, kOpenFlags);
  }
  if (library == nullptr && error != nullptr) {
    const char* text = dlerror();
    *error = text != nullptr ? text : "unknown error";
  }
  return library;
}

void* ExtLibrary_Symbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void ExtLibrary_Close(void* library) {
  if (library != nullptr) dlclose(library);
}
