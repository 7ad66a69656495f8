// The image chunk writers: record layouts read back at the offsets the runner reads them from.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "datafile/Backgrounds.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Sprites.h"
#include "datafile/TexturePageEntries.h"
#include "datafile/Textures.h"

using datafile::Bytes;
using datafile::ReadU32;

namespace {

// Offset of the data of the first chunk with the given id.
size_t ChunkData(const Bytes& b, const char* id) {
  // Steps through chunk headers from offset 8, past the container header; a missing chunk fails
  // the test and yields 0.
  for (size_t off = 8; off + 8 <= b.size(); off += ReadU32(b, off + 4) + 8)
    if (std::memcmp(&b[off], id, 4) == 0) return off + 8;
  ADD_FAILURE() << "no chunk " << id;
  return 0;
}

// Signed little-endian 16-bit read.
int16_t ReadI16(const Bytes& b, size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }

}  // namespace

TEST(ImageChunkWriter, PageEntriesTexturesAndSpritesLandWhereTheyAreRead) {
  datafile::Writer w;
  // One page entry, whose label the sprite's first frame refers to.
  std::vector<datafile::Label> entries = datafile::WriteTexturePageEntries(w, {datafile::WholeFrame(2, 4, 6, 10, 3)});
  datafile::WriteTextures(w, {{1, 3, Bytes{0x89, 'P', 'N', 'G'}}});
  datafile::SpriteEntry s;
  s.name = "spr";
  s.version = 3;
  s.speed = 2.5f;
  s.sequence = Bytes{9, 9, 9, 9};
  s.nineSlice = datafile::SpriteNineSlice{1, 2, 3, 4, true, {0, 1, 2, 3, 4}};
  // The second frame is an unbound default label, which reads back as 0.
  s.frames = {entries[0], datafile::Label{}};
  // One row of 10 pixels with only the last one set.
  s.masks = {datafile::PackMask(10, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1})};
  datafile::WriteSprites(w, {std::nullopt, s});
  Bytes b = w.Finish();

  // TPAG starts with a count, so +4 holds the first entry's offset.
  size_t entry = ReadU32(b, ChunkData(b, "TPAG") + 4);
  EXPECT_EQ(4, ReadI16(b, entry));
  EXPECT_EQ(10, ReadI16(b, entry + 16));
  EXPECT_EQ(2, ReadI16(b, entry + 20));

  size_t page = ReadU32(b, ChunkData(b, "TXTR") + 4);
  EXPECT_EQ(1u, ReadU32(b, page));
  EXPECT_EQ(3u, ReadU32(b, page + 4));
  // Byte 1 of the texture's data, the 'P' after 0x89, shows that the reference points at the blob.
  EXPECT_EQ('P', b[ReadU32(b, page + 8) + 1]);

  size_t sprt = ChunkData(b, "SPRT");
  EXPECT_EQ(0u, ReadU32(b, sprt + 4));  // empty slot
  size_t r = ReadU32(b, sprt + 8);
  EXPECT_EQ("spr", datafile::ReadCString(b, ReadU32(b, r)));
  EXPECT_EQ(0xFFFFFFFFu, ReadU32(b, r + 56));
  EXPECT_EQ(3u, ReadU32(b, r + 60));
  float speed;
  std::memcpy(&speed, &b[r + 68], 4);
  EXPECT_EQ(2.5f, speed);
  EXPECT_EQ(9, b[ReadU32(b, r + 76) + 4]);     // the sequence record starts 4 bytes on
  EXPECT_EQ(4u, ReadU32(b, ReadU32(b, r + 80) + 12));
  EXPECT_EQ(2u, ReadU32(b, r + 84));           // frame count
  // The first frame refers to the same offset as the first reference in the TPAG list.
  EXPECT_EQ(entry, ReadU32(b, r + 88));
  EXPECT_EQ(0u, ReadU32(b, r + 92));
  EXPECT_EQ(1u, ReadU32(b, r + 96));           // mask count
  EXPECT_EQ(0x00, b[r + 100]);                 // 10 pixels: 2 bytes a row, pixel 9 at 0x40
  EXPECT_EQ(0x40, b[r + 101]);
}

TEST(ImageChunkWriter, BackgroundRecordsByRuntime) {
  datafile::BackgroundEntry bg;
  bg.name = "bg";
  bg.version = 2;
  bg.tileWidth = 16;
  bg.framesPerTile = 2;
  bg.tileCount = 1;
  // A frame time that needs more than 32 bits.
  bg.frameTime = 1LL << 33;
  bg.tileIds = {7, 8};
  // The same background is written for both the newer and the older runtime layout.
  for (bool newer : {true, false}) {
    datafile::Writer w;
    datafile::WriteBackgrounds(w, {bg}, newer);
    Bytes b = w.Finish();
    // BGND's first word is the count, so +4 holds the record's offset.
    size_t r = ReadU32(b, ChunkData(b, "BGND") + 4);
    if (newer) {
      EXPECT_EQ(2u, ReadU32(b, r + 20));
      EXPECT_EQ(16u, ReadU32(b, r + 24));
      EXPECT_EQ(2u, ReadU32(b, r + 60));
      EXPECT_EQ(8u, ReadU32(b, r + 68));
    } else {
      // The older record ends after the page-entry reference: the string chunk follows.
      EXPECT_EQ(0u, ReadU32(b, r + 16));
      EXPECT_EQ(0, std::memcmp(&b[r + 20], "STRG", 4));
    }
  }
}
