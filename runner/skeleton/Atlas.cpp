// The atlas reader. The text is a run of lines; an entry is a line with a ':' (a key and 1 to 4
// comma-separated values). Header entries come first; then each page is a name line followed by
// its entries, then its regions (a name line followed by entries each), until an empty line.
#include "skeleton/Atlas.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "skeleton/extension.h"

namespace {

using Text = std::string_view;

// Space plus the control characters '\t' through '\r' (tab, line feed, vertical tab, form feed,
// carriage return), tested by value so no locale or char-sign rules apply.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trims whitespace from both ends by moving the view's bounds; nothing is copied, so the result
// still points into the atlas text.
Text TrimBoth(Text text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Cursor over the unterminated text [p, end): each Next() moves p past one line and sets line;
// valid turns false on the call made once p has reached end.
struct Lines {
  const char* p;
  const char* end;
  Text line;  // the current line, trimmed
  bool valid;

  // Lines are trimmed of leading spaces and trailing carriage returns only.
  void Next() {
    if (p >= end) {
      valid = false;
      line = {};
      return;
    }
    const char* start = p;
    // memchr rather than strchr, because the text has no terminator and only length bytes may be
    // read.
    const char* feed = (const char*)memchr(p, '\n', (size_t)(end - p));
    const char* stop = feed ? feed : end;
    // Without a line feed the rest of the text is the last line and p jumps to end, so the
    // following Next() reports the end.
    p = feed ? feed + 1 : end;
    while (start < stop && IsSpace(*start)) start++;
    while (stop > start && stop[-1] == '\r') stop--;
    // A line of only spaces becomes empty and so counts as the blank line that closes a page.
    line = Text(start, (size_t)(stop - start));
    valid = true;
  }
};

// One parsed "key: v1, v2, ..." line; only values[0..count) are set, and count is 1 to 4 on
// success.
struct Entry {
  Text key;
  Text values[4];
  int count;
};

// False when the line has no ':'.
bool ReadEntry(Text line, Entry& entry) {
  // Only the first ':' splits, so the key holds no colon, but values may.
  size_t colon = line.find(':');
  if (colon == Text::npos) return false;
  entry.key = TrimBoth(line.substr(0, colon));
  Text rest = line.substr(colon + 1);
  // Example: "xy: 2, 3" gives key "xy", values "2" and "3", count 2; "key:" gives one empty value,
  // count 1.
  entry.count = 0;
  // At most four values: in "a,b,c,d,e" the loop stops after "d" (count 4) and "e" is dropped.
  while (entry.count < 4) {
    size_t comma = rest.find(',');
    entry.values[entry.count++] = TrimBoth(rest.substr(0, comma));
    if (comma == Text::npos) break;
    rest = rest.substr(comma + 1);
  }
  return true;
}

// A leading decimal integer (sign allowed), saturated at the int32 range; 0 without digits.
int ReadInt(Text value) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long long n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; i++) {
    n = n * 10 + (value[i] - '0');
    // Capping at INT_MAX + 1 keeps n from overflowing and still lets a negative number reach
    // INT_MIN exactly.
    if (n > (long long)INT_MAX + 1) n = (long long)INT_MAX + 1;
  }
  if (negative) n = -n;
  // Only a positive value can exceed INT_MAX here; a capped negative is already -(INT_MAX + 1).
  if (n > INT_MAX) n = INT_MAX;
  return (int)n;
}

// Exact, case-sensitive match; answers the 1-based position so that 0 stays free for no match.
int ReadCode(Text value, const char* const* names, int count) {
  for (int i = 0; i < count; i++)
    if (value == names[i]) return i + 1;
  return 0;
}

// Ordered as spAtlasFormat after its unknown value, so ReadCode's position is the enum value:
// "Alpha" gives 1, SP_ATLAS_ALPHA.
const char* const kFormats[] = {"Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888", "RGBA8888"};
// Ordered as spAtlasFilter after its unknown value: "Linear" gives 2, SP_ATLAS_LINEAR.
const char* const kFilters[] = {"Nearest",
                                "Linear",
                                "MipMap",
                                "MipMapNearestNearest",
                                "MipMapLinearNearest",
                                "MipMapNearestLinear",
                                "MipMapLinearLinear"};

// Makes a terminated heap copy of a view into the atlas text; the caller frees it with SP_FREE.
char* CopyText(Text text) {
  char* copy = SP_MALLOC(char, text.size() + 1);
  memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  return copy;
}

// Keys other than these five are ignored, and a missing second value sets the second field to 0.
void ReadPageEntry(spAtlasPage* page, const Entry& entry) {
  const Text* v = entry.values;
  if (entry.key == "size") {
    page->width = ReadInt(v[0]);
    page->height = entry.count > 1 ? ReadInt(v[1]) : 0;
  } else if (entry.key == "format") {
    page->format = ReadCode(v[0], kFormats, 7);
  } else if (entry.key == "filter") {
    page->minFilter = ReadCode(v[0], kFilters, 7);
    page->magFilter = entry.count > 1 ? ReadCode(v[1], kFilters, 7) : 0;
  } else if (entry.key == "repeat") {
    // Each axis repeats when its letter appears anywhere in the value: "x" makes u repeat and v
    // clamp, and a value with neither letter clamps both.
    page->uWrap = v[0].find('x') != Text::npos ? SP_ATLAS_REPEAT : SP_ATLAS_CLAMPTOEDGE;
    page->vWrap = v[0].find('y') != Text::npos ? SP_ATLAS_REPEAT : SP_ATLAS_CLAMPTOEDGE;
  } else if (entry.key == "pma") {
    // -1 for the exact text "true", 0 for anything else, matching the -1/0 truth used elsewhere.
    page->pma = v[0] == "true" ? -1 : 0;
  }
}

void ReadRegionEntry(spAtlasRegion* region, const Entry& entry) {
  // All values are read as integers first; n has room for the four that ReadEntry allows, and
  // missing ones stay 0.
  int n[4] = {0, 0, 0, 0};
  for (int i = 0; i < entry.count; i++) n[i] = ReadInt(entry.values[i]);
  const Text& key = entry.key;
  if (key == "xy") {
    region->x = n[0];
    region->y = n[1];
  } else if (key == "size") {
    region->width = n[0];
    region->height = n[1];
  } else if (key == "bounds") {
    region->x = n[0];
    region->y = n[1];
    region->width = n[2];
    region->height = n[3];
  } else if (key == "offset") {
    region->offsetX = n[0];
    region->offsetY = n[1];
  } else if (key == "orig") {
    region->originalWidth = n[0];
    region->originalHeight = n[1];
  } else if (key == "offsets") {
    region->offsetX = n[0];
    region->offsetY = n[1];
    region->originalWidth = n[2];
    region->originalHeight = n[3];
  } else if (key == "rotate") {
    // "true" means 90 degrees, "false" leaves degrees as it was (0 from the zeroed record), and
    // any other value is read as a number of degrees.
    if (entry.values[0] == "true") {
      region->degrees = 90;
    } else if (entry.values[0] != "false") {
      region->degrees = n[0];
    }
  } else if (key == "index") {
    region->index = n[0];
  } else {
    // Any other key is kept on the region with its name copied; values go through ReadInt, so a
    // value of 0.5 is stored as 0, and unused slots are 0.
    spKeyValue keyValue;
    keyValue.name = CopyText(key);
    for (int i = 0; i < 4; i++) keyValue.values[i] = i < entry.count ? (float)n[i] : 0;
    spKeyValueArray_add(region->keyValues, keyValue);
  }
}

// Runs after all of a region's entries, so its results see the final size, rotation and page size.
void FinishRegion(spAtlasRegion* region) {
  // Without an "orig" or "offsets" entry, the original size is taken to be the packed size.
  if (region->originalWidth == 0 && region->originalHeight == 0) {
    region->originalWidth = region->width;
    region->originalHeight = region->height;
  }
  float pageWidth = (float)region->page->width, pageHeight = (float)region->page->height;
  // Example: x 10, width 20, height 30 on a 100-wide page, rotated 90: u = 0.1 and u2 = (10 + 30)
  // / 100 = 0.4, because a region rotated 90 degrees lies on the page with its width and height
  // swapped.
  region->u = (float)region->x / pageWidth;
  region->v = (float)region->y / pageHeight;
  // Widened so that huge coordinates cannot overflow the sum.
  long long right = (long long)region->x + (region->degrees == 90 ? region->height : region->width);
  long long bottom = (long long)region->y + (region->degrees == 90 ? region->width : region->height);
  region->u2 = (float)right / pageWidth;
  region->v2 = (float)bottom / pageHeight;
}

// Tail append through the caller's last pointer keeps the list in file order without walking it;
// head is set only by the first item.
template <typename T>
void Append(T*& head, T*& last, T* item) {
  if (last) {
    last->next = item;
  } else {
    head = item;
  }
  last = item;
}

}  // namespace

// Returns a zeroed atlas filled with pages and regions; it never answers null.
spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject) {
  spAtlas* self = SP_CALLOC(spAtlas, 1);
  self->rendererObject = rendererObject;
  size_t dirLength = dir ? strlen(dir) : 0;
  bool needsSlash = dirLength > 0 && dir[dirLength - 1] != '/' && dir[dirLength - 1] != '\\';

  // A length of 0 or less gives an empty range, so the atlas comes back with no pages or regions.
  Lines lines{text, text + (length > 0 ? length : 0), {}, false};
  Entry entry;
  // Skips leading blank lines, then reads the header entries and discards them.
  lines.Next();
  while (lines.valid && lines.line.empty()) lines.Next();
  while (lines.valid && ReadEntry(lines.line, entry)) lines.Next();

  spAtlasPage* page = nullptr;
  spAtlasPage* lastPage = nullptr;
  spAtlasRegion* lastRegion = nullptr;
  while (lines.valid) {
    // A blank line closes the current page, so the next non-empty line names a new page.
    if (lines.line.empty()) {
      page = nullptr;
      lines.Next();
      continue;
    }
    // The page is linked and its entries read before its texture hook runs, so the hook sees the
    // size, format and filters.
    if (!page) {
      char* name = CopyText(lines.line);
      page = spAtlasPage_create(self, name);
      SP_FREE(name);
      Append(self->pages, lastPage, page);
      for (lines.Next(); lines.valid && ReadEntry(lines.line, entry); lines.Next()) ReadPageEntry(page, entry);
      size_t nameLength = strlen(page->name);
      // Joins dir and the page name with at most one '/': dir "img" and "page.png" give
      // "img/page.png"; dir "img/" gives the same path.
      char* path = SP_MALLOC(char, dirLength + (needsSlash ? 1 : 0) + nameLength + 1);
      if (dirLength) memcpy(path, dir, dirLength);
      if (needsSlash) path[dirLength] = '/';
      memcpy(path + dirLength + (needsSlash ? 1 : 0), page->name, nameLength + 1);
      _spAtlasPage_createTexture(page, path);
      SP_FREE(path);
      continue;
    }
    // Each non-empty line inside a page names a region; the lines after it that hold a ':' are its
    // entries.
    spAtlasRegion* region = spAtlasRegion_create();
    region->name = CopyText(lines.line);
    region->page = page;
    Append(self->regions, lastRegion, region);
    for (lines.Next(); lines.valid && ReadEntry(lines.line, entry); lines.Next()) ReadRegionEntry(region, entry);
    FinishRegion(region);
  }
  return self;
}

// The directory is the path before its last '/' or '\': "a/b/c.atlas" gives "a/b", and "c.atlas"
// gives "".
spAtlas* spAtlas_createFromFile(const char* path, void* rendererObject) {
  const char* slash = strrchr(path, '/');
  const char* backslash = strrchr(path, '\\');
  const char* last = slash > backslash ? slash : backslash;
  size_t dirLength = last ? (size_t)(last - path) : 0;
  if (last == path) dirLength = 1;  // a path whose only separator is its first character keeps "/"
  char* dir = SP_MALLOC(char, dirLength + 1);
  memcpy(dir, path, dirLength);
  dir[dirLength] = 0;
  int length = 0;
  char* data = _spUtil_readFile(path, &length);
  // Null only when the file reader returns no data; the text is parsed, then freed along with dir.
  spAtlas* atlas = data ? spAtlas_create(data, length, dir, rendererObject) : nullptr;
  SP_FREE(data);
  SP_FREE(dir);
  return atlas;
}

// Each next pointer is saved before its node is freed; pages release their textures through the
// hook.
void spAtlas_dispose(spAtlas* self) {
  for (spAtlasPage* page = self->pages; page;) {
    spAtlasPage* next = page->next;
    spAtlasPage_dispose(page);
    page = next;
  }
  for (spAtlasRegion* region = self->regions; region;) {
    spAtlasRegion* next = region->next;
    spAtlasRegion_dispose(region);
    region = next;
  }
  SP_FREE(self);
}

// Linear scan in file order; the first region with the exact name wins.
spAtlasRegion* spAtlas_findRegion(const spAtlas* self, const char* name) {
  for (spAtlasRegion* region = self->regions; region; region = region->next)
    if (strcmp(region->name, name) == 0) return region;
  return nullptr;
}

// Takes its own copy of name, so the caller keeps ownership of the argument.
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name) {
  spAtlasPage* self = SP_CALLOC(spAtlasPage, 1);
  self->atlas = atlas;
  self->name = SP_STRDUP(name);
  return self;
}

void spAtlasPage_dispose(spAtlasPage* self) {
  _spAtlasPage_disposeTexture(self);
  SP_FREE(self->name);
  SP_FREE(self);
}

// Only keyValues is allocated up front; the other pointers start null from the zeroed allocation.
spAtlasRegion* spAtlasRegion_create() {
  spAtlasRegion* self = SP_CALLOC(spAtlasRegion, 1);
  self->keyValues = spKeyValueArray_create(2);
  return self;
}

// The key-value array owns only its element block, so each key name is freed here before the array
// itself.
void spAtlasRegion_dispose(spAtlasRegion* self) {
  SP_FREE(self->name);
  SP_FREE(self->splits);
  SP_FREE(self->pads);
  for (int i = 0; i < self->keyValues->size; i++) SP_FREE(self->keyValues->items[i].name);
  spKeyValueArray_dispose(self->keyValues);
  SP_FREE(self);
}
