// Libraries opened on first use; see DynamicLibrary.h.
#include "core/DynamicLibrary.h"

#include <dlfcn.h>

#include "core/Console.h"

DynamicLibrary::DynamicLibrary(const char* name) : m_name(name) {
  // RTLD_NOW resolves every symbol when the library opens, so a missing dependency fails here and
  // not at a later call; RTLD_LOCAL keeps its symbols out of other libraries' lookups.
  m_library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (m_library == nullptr) {
    const char* reason = dlerror();
    dbg_csol->Output("Unable to load %s: %s\n", name, reason != nullptr ? reason : "no reason given");
  }
}

void* DynamicLibrary::Find(const char* name) {
  void* entry = FindOptional(name);
  // Only the first missing name is kept, so Complete reports that one however many are missing.
  if (entry == nullptr && m_missing == nullptr) m_missing = name;
  return entry;
}

void* DynamicLibrary::FindOptional(const char* name) { return dlsym(m_library, name); }

bool DynamicLibrary::Complete() const {
  if (m_missing == nullptr) return true;
  dbg_csol->Output("Unable to load %s: it has no %s\n", m_name, m_missing);
  return false;
}
