// The HTTP client's header reader. See HttpResponseHeaders.h.
#include "platform/linux/HttpResponseHeaders.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

bool NameIs(const char* p, size_t n, const char* name) {
  if (std::strlen(name) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(p[i])) != name[i]) return false;
  }
  return true;
}

// atoi's reading (leading blanks, a sign, digits) without its undefined overflow: a value past
// INT_MAX is INT_MAX, a negative one 0.
int ContentLength(const char* p, size_t n) {
  size_t i = 0;
  while (i < n && std::isspace(static_cast<unsigned char>(p[i]))) ++i;
  bool negative = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
  long long value = 0;
  for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) {
    value = value * 10 + (p[i] - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return negative ? 0 : static_cast<int>(value);
}

}  // namespace

void HttpResponseHeaders::Line(const char* p, size_t n) {
  if (n >= 5 && std::memcmp(p, "HTTP/", 5) == 0) {
    // A new response (after a redirect or a 100 Continue): only the last one's headers count.
    text.clear();
    contentLength = -1;
    return;
  }
  while (n > 0 && (p[n - 1] == '\r' || p[n - 1] == '\n')) --n;
  const void* colonAt = std::memchr(p, ':', n);
  if (colonAt == nullptr) return;
  const size_t colon = static_cast<size_t>(static_cast<const char*>(colonAt) - p);
  size_t value = colon + 1;
  while (value < n && p[value] == ' ') ++value;
  if (NameIs(p, colon, "content-length")) contentLength = ContentLength(p + value, n - value);
  text.append(p, colon);
  text += ": ";
  text.append(p + value, n - value);
  text += "\r\n";
}
