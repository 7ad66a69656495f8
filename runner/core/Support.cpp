// Small numeric and text helpers; see Support.h.
#include "core/Support.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"

char* _itoa(int value, char* buf, int radix) {
  static const char kDigits[] = "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";
  if (radix < 2 || radix > 36) {
    buf[0] = '\0';
    return buf;
  }
  // Remainders keep the sign of value, and the table is mirrored around '0', so the most negative
  // int needs no negation.
  char* p = buf;
  int v = value;
  do {
    // r lies between -(radix-1) and radix-1, so r + 35 stays within the table: value -10, radix 10
    // gives r 0 (index 35, '0') and then r -1 (index 34, '1').
    int r = v % radix;
    *p++ = kDigits[r + 35];
    v /= radix;
  } while (v != 0);
  // Digits are produced least significant first, so '-' is appended last and the reversal below
  // puts it in front: "01-" becomes "-10". The most negative int in radix 2 needs 34 bytes of buf.
  if (value < 0) *p++ = '-';
  *p = '\0';
  for (char *a = buf, *b = p - 1; a < b; ++a, --b) {
    char t = *a;
    *a = *b;
    *b = t;
  }
  return buf;
}

char* strlwr(char* s) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(s); *p != 0; ++p) {
    if (*p < 0x80 && isupper(*p)) *p = static_cast<unsigned char>(tolower(*p));
  }
  return s;
}

char* strupr(char* s) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(s); *p != 0; ++p) {
    if (*p < 0x80 && islower(*p)) *p = static_cast<unsigned char>(toupper(*p));
  }
  return s;
}

char* RemoveQuotes(char* s) {
  for (char* p = s; *p != '\0'; ++p) {
    if (*p == '"') *p = ' ';
  }
  return s;
}

bool IsBigEndian() { return false; }

unsigned NextPowerOfTwo(unsigned v) {
  // For 0 the subtraction wraps to all ones and the final +1 wraps back to 0; for 5: 4, smeared to
  // 7, returns 8.
  v -= 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

unsigned FastLog2(unsigned v) {
  static const unsigned kTopBit[32] = {0,  9,  1,  10, 13, 21, 2,  29, 11, 14, 16, 18, 22, 25, 3, 30,
                                       8,  12, 20, 28, 15, 17, 24, 7,  19, 27, 23, 6,  26, 5,  4, 31};
  // After these ors every bit below the top bit is set, so the multiply and shift pick one of 32
  // table entries. For 0 the index is 0, which gives 0.
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return kTopBit[static_cast<uint32_t>(v * 0x07C4ACDDu) >> 27];
}

float fwrap(float a, float b) {
  if (b <= 0) return a;
  // The second fmod folds negative remainders into [0, b): a = -1, b = 3 gives -1, then 2, then 2.
  return std::fmod(std::fmod(a, b) + b, b);
}

char* EnvironmentGetVariable(const char* name) {
  if (name == nullptr) return nullptr;
  const char* value = getenv(name);
  if (value == nullptr) return nullptr;
  size_t n = strlen(value) + 1;
  // The copy includes the terminator. A null comes back both when the variable is unset and when
  // allocation fails.
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  if (copy != nullptr) memcpy(copy, value, n);
  return copy;
}

void cARRAY_MEMORY<char const*>::setLength(int n) {
  if (n < 0) return;
  if (n != 0) {
    void* items = m_pItems;
    MemoryManager::SetLength(&items, sizeof(char const*) * static_cast<size_t>(n), __FILE__, __LINE__);
    m_pItems = static_cast<char const**>(items);
    // If the resize leaves no storage, the length drops to 0 rather than claiming n entries.
    m_Length = m_pItems != nullptr ? n : 0;
    return;
  }
  for (int i = 0; i < m_Length; ++i) {
    // Entries the memory manager does not report as allocated are cleared without being freed.
    if (m_pItems[i] != nullptr && MemoryManager::IsAllocated(m_pItems[i])) MemoryManager::Free(m_pItems[i]);
    m_pItems[i] = nullptr;
  }
  MemoryManager::Free(m_pItems);
  m_pItems = nullptr;
  m_Length = 0;
}
