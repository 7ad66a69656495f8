// In-place edits of C texts; see TextEdit.h.
#include "core/TextEdit.h"

#include <cctype>

char* strlwr(char* s) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(s); *p != 0; ++p) {
    // The test below 0x80 leaves every high byte, such as those of UTF-8 sequences, unchanged
    // whatever the C locale would classify it as.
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
    // Quotes are replaced and not removed, so the length and positions of the text stay the same.
    if (*p == '"') *p = ' ';
  }
  return s;
}
