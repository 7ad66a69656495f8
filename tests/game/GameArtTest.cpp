// The game's art as the data file holds it: the sprites drawn through the palette swap use only
// the base colours of their palette sheet (column 0), fully opaque, or the shader could not find
// them; every sprite frame lies inside its texture page; the tiled backgrounds alone are ringed by
// their edge texels; the splash pictures have a page of their own; and the title's two star sprites
// share one; and every hero palette looks as its name says.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace {

using datafile::Bytes;
using datafile::ReadU32;

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
};

struct PngSource {
  const uint8_t* data;
  size_t size, at;
};

void ReadPng(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  if (s->at + n > s->size) png_error(png, "short PNG");
  std::memcpy(out, s->data + s->at, n);
  s->at += n;
}

Image DecodePng(const uint8_t* data, size_t size) {
  Image image;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngSource source{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    ADD_FAILURE() << "a texture page is no readable PNG";
    return Image{};
  }
  png_set_read_fn(png, &source, ReadPng);
  png_read_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) png_read_row(png, &image.rgba[static_cast<size_t>(y) * image.width * 4], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

int16_t I16(const Bytes& b, size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }

struct Frame {
  int page, x, y, w, h;  // the stored picture on its page
  int frameW, frameH;    // the frame it is drawn as (larger for stretched full-screen pictures)
  int targetX, targetY;  // where a trimmed picture lies inside that frame
};

class GameArt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(QZ_GAME_DATAFILE, std::ios::binary);
    file_ = Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t txtr = datafile::FindChunk(file_, "TXTR");
    for (uint32_t i = 0; i < ReadU32(file_, txtr); ++i) {
      size_t record = ReadU32(file_, txtr + 4 + 4 * i);
      size_t image = ReadU32(file_, record + 8);
      pages_.push_back(DecodePng(&file_[image], file_.size() - image));
    }
  }
  // The page-entry rectangles of a sprite's frames.
  static std::vector<Frame> Frames(int sprite) {
    size_t sprt = datafile::FindChunk(file_, "SPRT");
    size_t r = ReadU32(file_, sprt + 4 + 4 * sprite);
    EXPECT_EQ(-1, static_cast<int32_t>(ReadU32(file_, r + 56))) << "extended layout";
    size_t list = r + 84;  // version 3: the frame list follows the nine-slice word
    std::vector<Frame> frames;
    for (uint32_t f = 0; f < ReadU32(file_, list); ++f) {
      size_t e = ReadU32(file_, list + 4 + 4 * f);
      frames.push_back({I16(file_, e + 20), I16(file_, e), I16(file_, e + 2), I16(file_, e + 4), I16(file_, e + 6),
                        I16(file_, e + 16), I16(file_, e + 18), I16(file_, e + 8), I16(file_, e + 10)});
    }
    return frames;
  }
  static Bytes file_;
  static std::vector<Image> pages_;
};

Bytes GameArt::file_;
std::vector<Image> GameArt::pages_;

TEST_F(GameArt, PaletteSwappedSpritesUseOnlyTheirSheetsBaseColours) {
  // Palette sheet -> the sprites drawn with it.
  const std::map<int, std::vector<int>> sheets = {
      {87, {125, 7, 9, 153, 52}},  {44, {92, 89, 51, 47, 156}},        {144, {125, 92}},
      {121, {1, 2, 3, 4, 5, 10, 11}}, {54, {33, 116, 8, 25, 99, 23}}, {45, {137}},
  };
  for (const auto& [sheet, sprites] : sheets) {
    Frame palette = Frames(sheet).at(0);
    std::set<uint32_t> base;
    for (int row = 0; row < palette.h; ++row) base.insert(pages_[palette.page].At(palette.x, palette.y + row));
    EXPECT_EQ(static_cast<size_t>(palette.h), base.size()) << "sheet " << sheet << " repeats a base colour";
    for (int sprite : sprites) {
      int stray = 0;
      for (const Frame& f : Frames(sprite))
        for (int y = 0; y < f.h; ++y)
          for (int x = 0; x < f.w; ++x) {
            uint32_t pixel = pages_[f.page].At(f.x + x, f.y + y);
            if ((pixel >> 24) != 0 && !base.count(pixel)) ++stray;
          }
      EXPECT_EQ(0, stray) << "sprite " << sprite << " has pixels outside sheet " << sheet << "'s base colours";
    }
  }
}

// The pickups (the star 17, the coin 18 and the three power-ups 19, 21, 22), on nearly every free
// cell of the maze, are stored cut down to their pixels that are not clear: each frame's picture
// lies inside its 32 x 32 frame, is smaller than it, and has a pixel that shows on each of its four
// edges, so a draw covers no clear margin and leaves out nothing that shows.
TEST_F(GameArt, PickupsAreStoredWithoutTheirClearMargin) {
  for (int sprite : {17, 18, 19, 21, 22})
    for (const Frame& f : Frames(sprite)) {
      SCOPED_TRACE(testing::Message() << "sprite " << sprite << " at " << f.x << "," << f.y);
      EXPECT_EQ(32, f.frameW);
      EXPECT_EQ(32, f.frameH);
      EXPECT_TRUE(f.targetX >= 0 && f.targetY >= 0 && f.targetX + f.w <= 32 && f.targetY + f.h <= 32);
      EXPECT_LT(f.w * f.h, 32 * 32);
      const Image& page = pages_[f.page];
      auto shows = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y)
          for (int x = x0; x < x0 + w; ++x)
            if ((page.At(x, y) >> 24) != 0) return true;
        return false;
      };
      EXPECT_TRUE(shows(f.x, f.y, f.w, 1) && shows(f.x, f.y + f.h - 1, f.w, 1)) << "top or bottom row all clear";
      EXPECT_TRUE(shows(f.x, f.y, 1, f.h) && shows(f.x + f.w - 1, f.y, 1, f.h)) << "left or right column all clear";
    }
}

// Each palette of the hero's sheets (87 for the first character, 44 for the second) looks as the
// cosmetics screen names it: the body colour (row 1) has the hue, saturation and brightness the
// name calls for, and "GREYSCALE" (column 0) is grey in every row. Palette 1 of the second sheet
// is that character's own default look.
TEST_F(GameArt, EveryHeroPaletteLooksAsItsNameSays) {
  struct Look {
    const char* name;
    double hueFrom, hueTo;  // degrees; from > to wraps through 0
    double satFrom, satTo, valFrom, valTo;
  };
  const Look looks[16] = {
      {"GREYSCALE", 0, 360, 0, 0, 0, 1},          {"DEFAULT", 200, 240, 0.5, 1, 0, 1},
      {"SNOWDAY", 0, 360, 0, 0.15, 0.9, 1},       {"FIRED UP", 340, 15, 0.6, 1, 0, 1},
      {"FOREST", 90, 150, 0.5, 1, 0, 1},          {"TEAMFIGHT", 200, 250, 0.05, 0.3, 0.5, 1},
      {"ORANGE CREME", 15, 35, 0.8, 1, 0.8, 1},   {"REGAL", 270, 300, 0.4, 1, 0, 1},
      {"OASIS", 165, 195, 0.5, 1, 0, 1},          {"DANGER ZONE", 40, 60, 0.6, 1, 0.8, 1},
      {"VAPORWAVE", 300, 340, 0.4, 1, 0, 1},      {"GUILDPACT", 15, 35, 0.4, 0.75, 0, 0.8},
      {"MINTY FRESH", 145, 170, 0.2, 1, 0.9, 1},  {"FOR THE TREES", 70, 100, 0.5, 1, 0, 1},
      {"THE EVILVERSE", 0, 360, 0, 1, 0, 0.3},    {"SHINING GOLD", 30, 45, 0.8, 1, 0.8, 1},
  };
  for (int sheet : {87, 44}) {
    const Frame f = Frames(sheet).at(0);
    ASSERT_EQ(16, f.w);
    const Image& page = pages_[f.page];
    for (int row = 0; row < f.h; ++row) {
      const uint32_t grey = page.At(f.x, f.y + row);
      EXPECT_TRUE((grey & 0xFF) == (grey >> 8 & 0xFF) && (grey & 0xFF) == (grey >> 16 & 0xFF))
          << "sheet " << sheet << ": GREYSCALE row " << row << " is not grey";
    }
    for (int palette = 1; palette < 16; ++palette) {
      if (sheet == 44 && palette == 1) continue;
      const uint32_t c = page.At(f.x + palette, f.y + 1);
      const double r = (c & 0xFF) / 255.0, g = (c >> 8 & 0xFF) / 255.0, b = (c >> 16 & 0xFF) / 255.0;
      const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), span = hi - lo;
      double hue = 0;
      if (span > 0) hue = hi == r ? 60 * (g - b) / span : hi == g ? 60 * ((b - r) / span + 2) : 60 * ((r - g) / span + 4);
      if (hue < 0) hue += 360;
      const double sat = hi > 0 ? span / hi : 0;
      const Look& l = looks[palette];
      const bool hueIn = l.hueFrom <= l.hueTo ? hue >= l.hueFrom && hue <= l.hueTo : hue >= l.hueFrom || hue <= l.hueTo;
      EXPECT_TRUE(hueIn && sat >= l.satFrom && sat <= l.satTo && hi >= l.valFrom && hi <= l.valTo)
          << "sheet " << sheet << " palette " << palette << " \"" << l.name << "\": hue " << hue << " saturation "
          << sat << " value " << hi;
    }
  }
}

// The ring of texels just outside a frame that lie on its page, by the texel inside the frame
// nearest to each (the frame's own edge texel).
template <typename Visit>
void ForRing(const Frame& f, const Image& page, Visit visit) {
  for (int y = f.y - 1; y <= f.y + f.h; ++y)
    for (int x = f.x - 1; x <= f.x + f.w; ++x) {
      const bool inside = x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h;
      if (inside || x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
      visit(page.At(x, y), page.At(std::clamp(x, f.x, f.x + f.w - 1), std::clamp(y, f.y, f.y + f.h - 1)));
    }
}

// The two sprites the rooms' background layers tile (sTitleBackground 74, sMenuBackground 75) and
// the border tile set's picture (sBorderTiles 109) are ringed by copies of their edge texels, so a
// tile samples only its own colours and, opaque, draws without blending; every other frame keeps
// clear texels around it, so its edges fade as before.
TEST_F(GameArt, TiledBackgroundsAloneAreRingedByTheirEdges) {
  size_t sprt = datafile::FindChunk(file_, "SPRT");
  for (int s = 0; s < static_cast<int>(ReadU32(file_, sprt)); ++s) {
    const bool tiled = s == 74 || s == 75 || s == 109;
    for (const Frame& f : Frames(s)) {
      int wrong = 0;
      ForRing(f, pages_[f.page], [&](uint32_t ring, uint32_t edge) { wrong += ring != (tiled ? edge : 0u); });
      EXPECT_EQ(0, wrong) << "sprite " << s << " at " << f.x << "," << f.y;
    }
  }
  // The border is drawn without blending only while every texel its tiles can sample is opaque.
  for (const Frame& f : Frames(109)) {
    int clear = 0;
    for (int y = f.y; y < f.y + f.h; ++y)
      for (int x = f.x; x < f.x + f.w; ++x) clear += pages_[f.page].At(x, y) >> 24 != 0xFFu;
    ForRing(f, pages_[f.page], [&](uint32_t ring, uint32_t) { clear += ring >> 24 != 0xFFu; });
    EXPECT_EQ(0, clear);
  }
}

TEST_F(GameArt, EveryFrameLiesInsideItsPage) {
  size_t sprt = datafile::FindChunk(file_, "SPRT");
  for (int s = 0; s < static_cast<int>(ReadU32(file_, sprt)); ++s) {
    size_t r = ReadU32(file_, sprt + 4 + 4 * s);
    int w = static_cast<int>(ReadU32(file_, r + 4)), h = static_cast<int>(ReadU32(file_, r + 8));
    for (const Frame& f : Frames(s)) {
      ASSERT_LT(f.page, static_cast<int>(pages_.size())) << "sprite " << s;
      EXPECT_EQ(w, f.frameW) << "sprite " << s;
      EXPECT_EQ(h, f.frameH) << "sprite " << s;
      EXPECT_LE(f.x + f.w, pages_[f.page].width) << "sprite " << s;
      EXPECT_LE(f.y + f.h, pages_[f.page].height) << "sprite " << s;
    }
  }
}

}  // namespace

// The splash room's first frame binds only the page of its two pictures (sSplash 76, sSplashLogo
// 128): no other sprite shares it, and it is a quarter of a full page or less, so the frame that
// ends the start-up uploads little.
TEST_F(GameArt, TheSplashPicturesHaveASmallPageOfTheirOwn) {
  const int splashPage = Frames(76).at(0).page;
  EXPECT_EQ(splashPage, Frames(128).at(0).page);
  EXPECT_LE(static_cast<size_t>(pages_[splashPage].width) * pages_[splashPage].height, 2048u * 2048u / 4);
  size_t sprt = datafile::FindChunk(file_, "SPRT");
  for (int s = 0; s < static_cast<int>(ReadU32(file_, sprt)); ++s) {
    if (s == 76 || s == 128) continue;
    for (const Frame& f : Frames(s)) EXPECT_NE(splashPage, f.page) << "sprite " << s;
  }
}

// The title's starfield draws 3,000 stars of sStarA (16) and sStarB (48) in a mixed order: one
// texture between them lets those draws make one batch. The stars are drawn scaled and filtered,
// so each frame has clear pixels on all four sides within its page, never the page's clamped edge.
TEST_F(GameArt, TheTwoStarSpritesShareAPageWithClearEdges) {
  const int page = Frames(16).at(0).page;
  for (int sprite : {16, 48}) {
    for (const Frame& f : Frames(sprite)) {
      EXPECT_EQ(page, f.page) << "sprite " << sprite;
      const Image& p = pages_[f.page];
      ASSERT_TRUE(f.x >= 1 && f.y >= 1 && f.x + f.w < p.width && f.y + f.h < p.height)
          << "sprite " << sprite << " at " << f.x << "," << f.y << " " << f.w << "x" << f.h << " on " << p.width << "x" << p.height;
      // The opaque pixels of the ring just outside the frame.
      int opaque = 0;
      const auto count = [&](int x, int y) { opaque += (p.At(x, y) >> 24) != 0 ? 1 : 0; };
      for (int x = f.x - 1; x <= f.x + f.w; ++x) count(x, f.y - 1), count(x, f.y + f.h);
      for (int y = f.y; y < f.y + f.h; ++y) count(f.x - 1, y), count(f.x + f.w, y);
      EXPECT_EQ(0, opaque) << "sprite " << sprite;
    }
  }
}
