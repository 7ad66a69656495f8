// The texture-page entry chunk ("TPAG"): the 22-byte records that cut each image of a sprite,
// background, font or embedded image out of a texture page. Other chunks refer to the entries by
// file offset, so the writer hands back one label per entry.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct TPageEntry {
  int16_t sourceX = 0;  // rectangle on the page
  int16_t sourceY = 0;
  int16_t sourceW = 0;
  int16_t sourceH = 0;
  int16_t targetX = 0;  // place of that rectangle inside the untrimmed frame
  int16_t targetY = 0;
  int16_t targetW = 0;
  int16_t targetH = 0;
  int16_t frameW = 0;   // untrimmed frame size
  int16_t frameH = 0;
  int16_t texture = 0;  // page number in the texture chunk
};

// An untrimmed w x h frame at (x, y) on the given page.
TPageEntry WholeFrame(int16_t page, int16_t x, int16_t y, int16_t w, int16_t h);

// Writes "TPAG": u32 count, count references, then the entries. Returns the entries' labels.
std::vector<Label> WriteTexturePageEntries(Writer& w, const std::vector<TPageEntry>& entries);

// A reference to a page entry; a label that was never made (id -1) writes a null reference.
void PageEntryRef(Writer& w, Label entry);

}  // namespace datafile
