// The process environment; see Environment.h.
#include "core/Environment.h"

#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"

char* EnvironmentGetVariable(const char* name) {
  if (name == nullptr) return nullptr;
  const char* value = getenv(name);
  if (value == nullptr) return nullptr;
  // The value is copied with its terminator into memory-manager storage that the caller owns, so
  // later changes to the environment leave the copy as it is.
  size_t n = strlen(value) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  if (copy != nullptr) memcpy(copy, value, n);
  return copy;
}
