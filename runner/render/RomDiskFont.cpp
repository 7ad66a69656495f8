// GeneralFontTable; see RomDiskFont.h. Laid out in rows at fixed places: punctuation from (7, 2),
// digits and the rest of the first symbols from (0, 17), "@" and capitals from (0, 32) and
// (0, 47), "`" and small letters from (0, 65) and (0, 84), characters 127 to 136 from (8, 103);
// glyphs one pixel apart. The space sits at x 255: it is never drawn, only advanced over.
#include "render/RomDiskFont.h"

namespace {

struct Table {
  uint8_t rows[kGeneralFontCount][4];
};

constexpr int Width(int c) {
  if (c >= '0' && c <= '9') return 11;
  if (c >= 'A' && c <= 'Z') return 11;
  if (c >= 'a' && c <= 'z') return 9;
  if (c == '@') return 13;
  if (c == '`') return 10;
  if (c >= 127) return 13;
  return 7;
}

constexpr Table Build() {
  Table t{};
  struct Row {
    int first, last, x, y, h;
  };
  constexpr Row rows[] = {{33, 47, 7, 2, 13},  {48, 63, 0, 17, 13},   {64, 84, 0, 32, 13}, {85, 95, 0, 47, 13},
                          {96, 120, 0, 65, 14}, {121, 126, 0, 84, 14}, {127, 136, 8, 103, 13}};
  t.rows[0][0] = 255;
  t.rows[0][1] = 2;
  t.rows[0][2] = 7;
  t.rows[0][3] = 13;
  for (const Row& r : rows) {
    int x = r.x;
    for (int c = r.first; c <= r.last; ++c) {
      uint8_t* e = t.rows[c - kGeneralFontFirst];
      e[0] = static_cast<uint8_t>(x);
      e[1] = static_cast<uint8_t>(r.y);
      e[2] = static_cast<uint8_t>(Width(c));
      e[3] = static_cast<uint8_t>(r.h);
      x += Width(c) + 1;
    }
  }
  return t;
}

constexpr Table kTable = Build();

constexpr bool RowIs(int c, int x, int y, int w, int h) {
  const uint8_t* e = kTable.rows[c - kGeneralFontFirst];
  return e[0] == x && e[1] == y && e[2] == w && e[3] == h;
}

// The rows other parts of the runner rely on.
static_assert(RowIs(32, 255, 2, 7, 13) && RowIs(33, 7, 2, 7, 13) && RowIs(48, 0, 17, 11, 13) &&
              RowIs(64, 0, 32, 13, 13) && RowIs(65, 14, 32, 11, 13) && RowIs(97, 11, 65, 9, 14) &&
              RowIs(136, 134, 103, 13, 13));

// Every drawn glyph lies inside the 256 x 128 image.
constexpr bool AllInside() {
  for (int c = kGeneralFontFirst + 1; c <= kGeneralFontLast; ++c) {
    const uint8_t* e = kTable.rows[c - kGeneralFontFirst];
    if (e[0] + e[2] > 256 || e[1] + e[3] > 128) return false;
  }
  return true;
}
static_assert(AllInside());

}  // namespace

const uint8_t GeneralFontTable[kGeneralFontCount][4] = {
#define ROW(i) {kTable.rows[i][0], kTable.rows[i][1], kTable.rows[i][2], kTable.rows[i][3]}
#define ROW5(i) ROW(i), ROW(i + 1), ROW(i + 2), ROW(i + 3), ROW(i + 4)
    ROW5(0),  ROW5(5),  ROW5(10), ROW5(15), ROW5(20), ROW5(25), ROW5(30), ROW5(35), ROW5(40), ROW5(45), ROW5(50),
    ROW5(55), ROW5(60), ROW5(65), ROW5(70), ROW5(75), ROW5(80), ROW5(85), ROW5(90), ROW5(95), ROW5(100),
#undef ROW5
#undef ROW
};
