// The atlas text: page entries, region geometry and texture coordinates, key values, and the line
// rules (empty lines end a page, CRLF reads as LF).
#include <string>

#include "skeleton/Atlas.h"
#include "skeleton/SkeletonTestSupport.h"

using AtlasTest = SkeletonTest;

// Entry values match case-sensitively. An unknown filter, a capitalised True or a lower-case
// format leaves the field at 0, and pma true reads as -1.
TEST_F(AtlasTest, PageEntries) {
  struct Case {
    const char* entries;
    int minFilter, magFilter, uWrap, vWrap, pma, format;
  } cases[] = {
      {"filter: Linear,Linear", 2, 2, 0, 0, 0, 0},
      {"filter: Bogus,Nearest", 0, 1, 0, 0, 0, 0},
      {"repeat: none", 0, 0, 1, 1, 0, 0},
      {"repeat: xy", 0, 0, 2, 2, 0, 0},
      {"repeat: x", 0, 0, 2, 1, 0, 0},
      {"repeat: x,y", 0, 0, 2, 1, 0, 0},  // only the first value is searched
      {"pma: true", 0, 0, 0, 0, -1, 0},
      {"pma: True", 0, 0, 0, 0, 0, 0},
      {"format: RGBA8888", 0, 0, 0, 0, 0, 7},
      {"format: rgba8888", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Each page gets the same size line, the case's entry and one region, so only the entry
    // differs between cases.
    spAtlas* atlas = Atlas(std::string("page.png\nsize: 64,32\n") + c.entries + "\nregion\nxy: 0,0\n");
    const spAtlasPage* page = atlas->pages;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 64);
    EXPECT_EQ(page->height, 32);
    EXPECT_EQ(page->minFilter, c.minFilter) << c.entries;
    EXPECT_EQ(page->magFilter, c.magFilter) << c.entries;
    EXPECT_EQ(page->uWrap, c.uWrap) << c.entries;
    EXPECT_EQ(page->vWrap, c.vWrap) << c.entries;
    EXPECT_EQ(page->pma, c.pma) << c.entries;
    EXPECT_EQ(page->format, c.format) << c.entries;
    spAtlas_dispose(atlas);
  }
}

TEST_F(AtlasTest, RegionGeometry) {
  spAtlas* atlas = Atlas(
      "format: RGBA8888\n"  // a header entry before the first page
      "\n"
      "page.png\nsize: 100,100\n"
      "turned\n  rotate: true\n  xy: 0, 0\n  size: 10, 20\n"
      "plain\n  xy: 20, 40\n  size: 30, 10\n"
      "bounded\n  bounds: 1, 2, 3, 4, 5\n  offsets: 1, 2, 30, 40\n  index: 3\n  rotate: 180\n"
      "keyed\n  pad: 7\n  split: 1, 2, 3, 4, 5\n  rotate: false\n");
  ASSERT_NE(atlas->pages, nullptr);
  EXPECT_STREQ(atlas->pages->name, "page.png");

  const spAtlasRegion* turned = spAtlas_findRegion(atlas, "turned");
  ASSERT_NE(turned, nullptr);
  // rotate: true gives 90 degrees, and the packed size is swapped for the texture coordinates: u2
  // = (0 + 20) / 100 = 0.2 and v2 = (0 + 10) / 100 = 0.1.
  EXPECT_EQ(turned->degrees, 90);
  EXPECT_FLOAT_EQ(turned->u2, 0.2f);
  EXPECT_FLOAT_EQ(turned->v2, 0.1f);

  const spAtlasRegion* plain = spAtlas_findRegion(atlas, "plain");
  // u and v are xy over the page size, and u2 and v2 add the size: (20 + 30) / 100 = 0.5 and (40 +
  // 10) / 100 = 0.5.
  EXPECT_FLOAT_EQ(plain->u, 0.2f);
  EXPECT_FLOAT_EQ(plain->v, 0.4f);
  EXPECT_FLOAT_EQ(plain->u2, 0.5f);
  EXPECT_FLOAT_EQ(plain->v2, 0.5f);
  EXPECT_EQ(plain->originalWidth, 30);  // no "orig": the packed size
  EXPECT_EQ(plain->originalHeight, 10);

  const spAtlasRegion* bounded = spAtlas_findRegion(atlas, "bounded");
  // bounds supplies x, y, width and height from its first four values.
  EXPECT_EQ(bounded->x, 1);
  EXPECT_EQ(bounded->y, 2);
  EXPECT_EQ(bounded->width, 3);
  EXPECT_EQ(bounded->height, 4);
  // offsets are read as offsetX, offsetY, originalWidth and originalHeight in that order, so
  // originalHeight is 40. A numeric rotate is taken as degrees.
  EXPECT_EQ(bounded->offsetX, 1);
  EXPECT_EQ(bounded->originalHeight, 40);
  EXPECT_EQ(bounded->index, 3);
  EXPECT_EQ(bounded->degrees, 180);

  const spAtlasRegion* keyed = spAtlas_findRegion(atlas, "keyed");
  // The unrecognised keys pad and split become key values in the order read, and rotate: false
  // gives 0 degrees.
  EXPECT_EQ(keyed->degrees, 0);
  ASSERT_EQ(keyed->keyValues->size, 2);
  EXPECT_STREQ(keyed->keyValues->items[0].name, "pad");
  EXPECT_FLOAT_EQ(keyed->keyValues->items[0].values[0], 7.0f);
  EXPECT_FLOAT_EQ(keyed->keyValues->items[1].values[3], 4.0f);  // at most four values
  // Region lookup is case-sensitive.
  EXPECT_EQ(spAtlas_findRegion(atlas, "Plain"), nullptr);
  spAtlas_dispose(atlas);
}

TEST_F(AtlasTest, PagesAndLineEndings) {
  // Without an empty line between them the second page's name is a region of the first.
  spAtlas* joined = Atlas("one.png\nsize: 10,10\na\nxy: 1,1\ntwo.png\nsize: 20,20\n");
  // Only one page is made, and the line two.png becomes a region on it.
  EXPECT_EQ(joined->pages->next, nullptr);
  ASSERT_NE(spAtlas_findRegion(joined, "two.png"), nullptr);
  EXPECT_EQ(spAtlas_findRegion(joined, "two.png")->page, joined->pages);
  spAtlas_dispose(joined);

  // The leading empty lines are passed over, and the empty line after region a ends the first page
  // so that two.png starts a second one.
  const char* lf = "\n\none.png\nsize: 10,10\na\nxy: 1,2\nsize: 3,4\n\ntwo.png\nsize: 20,20\nb\nxy: 5,6\n";
  std::string crlf;
  // The CRLF copy replaces each LF with CR LF, and both texts must parse to the same pages and
  // regions.
  for (const char* c = lf; *c; c++) crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  for (const std::string& text : {std::string(lf), crlf}) {
    spAtlas* atlas = Atlas(text);
    ASSERT_NE(atlas->pages, nullptr);
    ASSERT_NE(atlas->pages->next, nullptr);
    EXPECT_STREQ(atlas->pages->next->name, "two.png");
    EXPECT_EQ(atlas->pages->next->width, 20);
    const spAtlasRegion* a = spAtlas_findRegion(atlas, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->height, 4);
    const spAtlasRegion* b = spAtlas_findRegion(atlas, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->page, atlas->pages->next);
    EXPECT_EQ(b->y, 6);
    spAtlas_dispose(atlas);
  }
}

TEST_F(AtlasTest, NumbersSaturate) {
  // Values beyond the int range clamp: the width to 2147483647 and the height to the int minimum.
  spAtlas* atlas = Atlas("p.png\nsize: 99999999999,-99999999999\nr\nxy: 2147483647, 5\nsize: 2147483647, 1\n");
  EXPECT_EQ(atlas->pages->width, 2147483647);
  EXPECT_EQ(atlas->pages->height, -2147483647 - 1);
  EXPECT_EQ(atlas->regions->x, 2147483647);
  spAtlas_dispose(atlas);
}
