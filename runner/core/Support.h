// Small numeric and text helpers shared by many units: integer text in any radix, ASCII case mapping
// in place, powers of two, integer logarithm, float wrapping, environment lookup and a table of
// owned texts. All run on the calling thread and keep no shared state.
#pragma once

#include <cstdint>

// value in radix 2 to 36 (lower-case digits, '-' for negatives) into buf; any other radix writes "".
char* _itoa(int value, char* buf, int radix);
// In place: bytes below 0x80 classified upper (lower) case by the C library are mapped; others stay.
char* strlwr(char* s);
char* strupr(char* s);
// In place: every double quote becomes a space.
char* RemoveQuotes(char* s);
bool IsBigEndian();
// The smallest power of two not below v for 1 <= v <= 2^31; 0 for 0 and for v above 2^31.
unsigned NextPowerOfTwo(unsigned v);
// floor(log2 v); 0 for 0.
unsigned FastLog2(unsigned v);
// a when b <= 0; else a value in [0, b).
float fwrap(float a, float b);
// A memory-manager copy of the environment variable's value (caller frees), or null when unset.
char* EnvironmentGetVariable(const char* name);

// A table of texts in memory-manager storage.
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
