// A table of texts in memory-manager storage (the room names, for one), which frees the texts it
// owns when it is emptied. Main thread only.
#pragma once

#include <cstdint>

template <typename T>
struct cARRAY_MEMORY;

template <>
struct cARRAY_MEMORY<char const*> {
  int32_t m_Length = 0;
  char const** m_pItems = nullptr;

  // n != 0: resizes the table to n entries (new entries null). n = 0: frees every entry that is a
  // live memory-manager block, then the table.
  void setLength(int n);
};
