// The header reader of the HTTP client: libcurl hands it each header line of a response as it
// arrives, the status lines of redirects and of "100 Continue" included, and it keeps the final
// response's header lines and its "Content-Length". Worker thread ("HttpClient") only.
//
// Lines are outside input: any bytes, any length. A "Content-Length" is a number to report and to
// check against the body limit; it sizes no memory (a body reserves address space for it, and its
// pages come only with the bytes that arrive).
#pragma once

#include <cstddef>
#include <string>

struct HttpResponseHeaders {
  // The final response's header lines, each "name: value\r\n" (the value without leading blanks).
  std::string text;
  // Its "Content-Length" read as C's atoi reads it, held to 0..INT_MAX; -1 when it has none.
  int contentLength = -1;

  // Takes one line as received, with or without its line end.
  void Line(const char* p, size_t n);
};
