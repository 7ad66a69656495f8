// The data-file writer: container, chunk alignment, references and the string pool, read back
// chunk by chunk the way the runner walks a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"

using datafile::Bytes;
using datafile::ReadCString;
using datafile::ReadU32;

namespace {

struct ChunkInfo {
  std::string id;
  uint32_t length;
  size_t offset;  // of the chunk header
};

std::vector<ChunkInfo> WalkChunks(const Bytes& b) {
  std::vector<ChunkInfo> out;
  for (size_t off = 8; off + 8 <= b.size();) {
    out.push_back({std::string(reinterpret_cast<const char*>(&b[off]), 4), ReadU32(b, off + 4), off});
    off += out.back().length + 8;
  }
  return out;
}

}  // namespace

TEST(DataFileWriter, ChunksAreAlignedAndReadBackInOrder) {
  datafile::Writer w;
  datafile::Gen8Header h;
  h.projectName = "Alignment";
  h.roomOrder = {3, 1, 4};
  WriteHeader(w, h);
  w.BeginChunk("ZZZZ");  // an id no runner knows
  w.U8(7);               // 1 byte of data: the chunk is padded to 4
  w.EndChunk();
  w.BeginChunk("OBJT");
  w.U32(0);
  w.EndChunk();
  Bytes b = w.Finish();

  ASSERT_EQ(0, std::string(reinterpret_cast<const char*>(b.data()), 4).compare("FORM"));
  EXPECT_EQ(b.size() - 8, ReadU32(b, 4));
  std::vector<ChunkInfo> chunks = WalkChunks(b);
  ASSERT_EQ(4u, chunks.size());
  EXPECT_EQ("GEN8", chunks[0].id);
  EXPECT_EQ("ZZZZ", chunks[1].id);
  EXPECT_EQ(4u, chunks[1].length);
  EXPECT_EQ(7, b[chunks[1].offset + 8]);
  EXPECT_EQ("OBJT", chunks[2].id);
  EXPECT_EQ("STRG", chunks[3].id);
  for (const ChunkInfo& c : chunks) EXPECT_EQ(0u, c.offset % 4) << c.id;
  EXPECT_EQ(b.size(), chunks.back().offset + 8 + chunks.back().length);

  // Header layout: project name at 40, window size at 60, room order at 128.
  size_t gen8 = chunks[0].offset + 8;
  EXPECT_EQ("Alignment", ReadCString(b, ReadU32(b, gen8 + 40)));
  EXPECT_EQ(0u, ReadU32(b, gen8 + 8));  // no configuration name
  EXPECT_EQ(1024u, ReadU32(b, gen8 + 60));
  EXPECT_EQ(3u, ReadU32(b, gen8 + 128));
  EXPECT_EQ(4u, ReadU32(b, gen8 + 132 + 8));
  EXPECT_EQ(6502u, ReadU32(b, gen8 + 124));
}

TEST(DataFileWriter, ReferencesResolveToFileOffsets) {
  datafile::Writer w;
  w.BeginChunk("TEST");
  w.StringRef("hello");
  w.StringRef("world");
  w.StringRef("hello");  // pooled once
  w.NullRef();
  std::vector<datafile::Label> records = w.RefList(2);
  w.Bind(records[0]);
  w.I32(-5);
  w.Bind(records[1]);
  w.F32(1.5f);
  w.EndChunk();
  Bytes b = w.Finish();

  size_t data = 16;
  EXPECT_EQ("hello", ReadCString(b, ReadU32(b, data)));
  EXPECT_EQ("world", ReadCString(b, ReadU32(b, data + 4)));
  EXPECT_EQ(ReadU32(b, data), ReadU32(b, data + 8));
  EXPECT_EQ(0u, ReadU32(b, data + 12));
  EXPECT_EQ(2u, ReadU32(b, data + 16));
  EXPECT_EQ(static_cast<uint32_t>(-5), ReadU32(b, ReadU32(b, data + 20)));
  EXPECT_EQ(0x3FC00000u, ReadU32(b, ReadU32(b, data + 24)));

  // The string chunk lists both texts, each preceded by its length.
  std::vector<ChunkInfo> chunks = WalkChunks(b);
  ASSERT_EQ("STRG", chunks.back().id);
  size_t strg = chunks.back().offset + 8;
  ASSERT_EQ(2u, ReadU32(b, strg));
  uint32_t first = ReadU32(b, strg + 4);
  EXPECT_EQ(5u, ReadU32(b, first - 4));
  EXPECT_EQ(first, ReadU32(b, data));
}

TEST(DataFileWriter, BrokenFiles) {
  // A wrong container length, a chunk whose declared length runs past the end, a misaligned chunk,
  // an unbound label: each is writable on purpose (or refused, for the label).
  {
    datafile::Writer w;
    w.Chunk("GEN8", Bytes(4, 0));
    Bytes b = w.Finish({.containerLength = 12345u});
    EXPECT_EQ(12345u, ReadU32(b, 4));
  }
  {
    datafile::Writer w;
    w.Chunk("SPRT", Bytes(8, 0), 1000u);
    Bytes b = w.Finish();
    EXPECT_EQ(1000u, ReadU32(b, 12));
    EXPECT_EQ(b.size() - 8, ReadU32(b, 4));
  }
  {
    datafile::Writer w;
    w.Raw("ODD!", 4);
    w.U32(1);
    w.U8(0);  // 1 byte of data and no padding: the next chunk starts off the 4-byte grid
    w.Raw("GEN8", 4);
    w.U32(0);
    Bytes b = w.Finish();
    std::vector<ChunkInfo> chunks = WalkChunks(b);
    ASSERT_EQ(2u, chunks.size());
    EXPECT_NE(0u, chunks[1].offset % 4);
  }
  {
    datafile::Writer w;
    w.BeginChunk("TEST");
    w.Ref(w.NewLabel());
    EXPECT_THROW(w.Finish(), std::logic_error);
  }
}
