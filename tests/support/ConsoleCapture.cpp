// The collecting console of the tests; see ConsoleCapture.h.
#include "support/ConsoleCapture.h"

#include <cstdarg>
#include <cstdio>

// Measures the length on a copy of the arguments, since a va_list can be walked only once, then
// formats onto the end of text.
void CollectingConsole::Output(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  if (length > 0) {
    const size_t at = text.size();
    // Room for one more byte, for the terminating zero vsnprintf writes, which is cut off again
    // below.
    text.resize(at + static_cast<size_t>(length) + 1);
    std::vsnprintf(&text[at], static_cast<size_t>(length) + 1, fmt, args);
    text.resize(at + static_cast<size_t>(length));
  }
  va_end(args);
}

ConsoleCapture::ConsoleCapture(tagIConsole*& console) : m_slot(console), m_previous(console) { m_slot = &m_console; }

ConsoleCapture::~ConsoleCapture() { m_slot = m_previous; }

int ConsoleCapture::Count(const std::string& text) const {
  int n = 0;
  const std::string& all = m_console.text;
  // Searching on from at + 1 counts overlapping matches: "aa" in "aaa" gives 2.
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}
