// libFuzzer target: arbitrary bytes as the header lines of HTTP responses, cut at each line end
// and handed one by one to the HTTP client's header reader (HttpResponseHeaders), as libcurl hands
// them. Each line sits in a block of exactly its size, so a read past it is a heap overflow for
// AddressSanitizer; a length outside -1..INT_MAX, or kept text that is not whole lines, is a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/HttpResponseHeaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HttpResponseHeaders headers;
  size_t at = 0;
  while (at < size) {
    const void* newline = std::memchr(data + at, '\n', size - at);
    const size_t end = newline != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(newline) - data) + 1 : size;
    const size_t n = end - at;
    auto* line = static_cast<char*>(std::malloc(n));
    std::memcpy(line, data + at, n);
    headers.Line(line, n);
    std::free(line);
    at = end;
  }
  if (headers.contentLength < -1) std::abort();
  const std::string& text = headers.text;
  if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) std::abort();
  return 0;
}
