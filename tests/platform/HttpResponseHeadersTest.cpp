// The HTTP client's header reader: the lines it keeps, and "Content-Length" read without overflow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/HttpResponseHeaders.h"

namespace {

TEST(HttpResponseHeaders, KeepsTheFinalResponsesLinesAndReadsItsLengthSafely) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
    int contentLength;
  };
  const Case cases[] = {
      {{"HTTP/1.1 200 OK\r\n", "A:  x: y\r\n", "no colon\r\n", "\r\n"}, "A: x: y\r\n", -1},
      // Only the last response counts (a redirect's headers are forgotten).
      {{"HTTP/1.1 302 Found\r\n", "content-LENGTH: 5\r\n", "HTTP/1.1 200 OK\r\n", "B:\r\n"}, "B: \r\n", -1},
      {{"Content-Length: 2000000000\r\n"}, "Content-Length: 2000000000\r\n", 2000000000},
      // Past the int range it is held at INT_MAX; negative and text read as atoi would, held to 0.
      {{"Content-Length: 99999999999999999999999"}, "Content-Length: 99999999999999999999999\r\n", 2147483647},
      {{"Content-Length: -12\n"}, "Content-Length: -12\r\n", 0},
      {{"Content-Length: 12abc"}, "Content-Length: 12abc\r\n", 12},
      {{"Content-Length:"}, "Content-Length: \r\n", 0},
  };
  for (const Case& c : cases) {
    HttpResponseHeaders h;
    for (const std::string& line : c.lines) h.Line(line.data(), line.size());
    EXPECT_EQ(h.text, c.text) << c.lines[0];
    EXPECT_EQ(h.contentLength, c.contentLength) << c.lines[0];
  }
}

}  // namespace
