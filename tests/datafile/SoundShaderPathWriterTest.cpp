// The sound, audio-group, shader and path chunk writers: records read back at the offsets the
// runner reads them from, and an audio-group file laid out as the group loader expects it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Paths.h"
#include "datafile/Shaders.h"
#include "datafile/Sounds.h"

using datafile::Bytes;
using datafile::ReadCString;
using datafile::ReadU32;

namespace {

// Reads the 32-bit pattern and reinterprets it as a float, with no numeric conversion.
float ReadF32(const Bytes& b, size_t at) {
  uint32_t bits = ReadU32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

TEST(SoundChunkWriter, SoundRecordsAndGroupsLandWhereTheyAreRead) {
  datafile::Writer w;
  datafile::SoundEntry music;
  music.name = "musTitle";
  // The streamed Ogg kind, which appears as 102 at offset 4 of the record.
  music.kind = datafile::kSoundOggStreamed;
  music.fileName = "musTitle.ogg";
  music.volume = 0.5f;
  music.group = 1;
  music.audioIndex = 3;
  // Slot 1 is empty, so its reference is 0 at sond + 8.
  datafile::WriteSounds(w, {music, std::nullopt});
  datafile::WriteAudioGroups(w, {"audiogroup_default", "audiogroup_music"});
  // One blob of five bytes, which AUDO stores behind a length word.
  datafile::WriteAudioWaves(w, {Bytes{'O', 'g', 'g', 'S', 1}});
  Bytes b = w.Finish();

  size_t sond = datafile::FindChunk(b, "SOND");
  ASSERT_EQ(2u, ReadU32(b, sond));
  EXPECT_EQ(0u, ReadU32(b, sond + 8));  // the empty slot
  size_t r = ReadU32(b, sond + 4);
  EXPECT_EQ("musTitle", ReadCString(b, ReadU32(b, r)));
  EXPECT_EQ(102u, ReadU32(b, r + 4));
  EXPECT_EQ("musTitle.ogg", ReadCString(b, ReadU32(b, r + 12)));
  EXPECT_EQ(0.5f, ReadF32(b, r + 20));
  EXPECT_EQ(1u, ReadU32(b, r + 28));
  EXPECT_EQ(3u, ReadU32(b, r + 32));

  size_t agrp = datafile::FindChunk(b, "AGRP");
  ASSERT_EQ(2u, ReadU32(b, agrp));
  // agrp + 8 is the second group's reference, and that record's first word is its name reference.
  EXPECT_EQ("audiogroup_music", ReadCString(b, ReadU32(b, ReadU32(b, agrp + 8))));

  size_t audo = datafile::FindChunk(b, "AUDO");
  ASSERT_EQ(1u, ReadU32(b, audo));
  size_t blob = ReadU32(b, audo + 4);
  // Blobs start on a 4-byte boundary; the length word 5 comes first, so 'S', the fourth data byte,
  // sits at blob + 7.
  EXPECT_EQ(0u, blob % 4);
  EXPECT_EQ(5u, ReadU32(b, blob));
  EXPECT_EQ('S', b[blob + 7]);
}

TEST(SoundChunkWriter, GroupFileHoldsItsBlobsAtFileOffsets) {
  // The middle blob is empty, which checks that a zero-length entry still gets a reference and a
  // length word.
  Bytes file = datafile::AudioGroupFile({Bytes{1, 2, 3}, Bytes{}, Bytes{4, 5, 6, 7, 8}});
  ASSERT_GE(file.size(), 16u);
  // The AUDO chunk header follows the 8-byte container header directly.
  EXPECT_EQ(0, std::memcmp(&file[8], "AUDO", 4));
  EXPECT_EQ(file.size() - 16, ReadU32(file, 12));  // the body runs to the end: no string table
  ASSERT_EQ(3u, ReadU32(file, 16));
  // For each blob, its length word and, when it is not empty, its first data byte.
  size_t expected[3][2] = {{3, 1}, {0, 0}, {5, 4}};
  for (int i = 0; i < 3; ++i) {
    size_t blob = ReadU32(file, 20 + 4 * i);
    // The length word must lie inside the file before it is read.
    ASSERT_LT(blob + 4, file.size() + 1);
    EXPECT_EQ(expected[i][0], ReadU32(file, blob));
    if (expected[i][0] != 0) {
      EXPECT_EQ(expected[i][1], file[blob + 4]);
    }
  }
}

TEST(ShaderChunkWriter, RecordHoldsTheSourcePairsAndAttributes) {
  datafile::Writer w;
  datafile::ShaderEntry s;
  s.name = "shd";
  s.type = 0x80000001;  // bit 31 is the extension flag: never written for these records
  s.sources[1] = {std::string("vertex"), std::string("fragment")};
  s.attributes = {"in_Position", "in_Colour"};
  datafile::WriteShaders(w, {std::nullopt, s});
  Bytes b = w.Finish();

  size_t shdr = datafile::FindChunk(b, "SHDR");
  ASSERT_EQ(2u, ReadU32(b, shdr));
  EXPECT_EQ(0u, ReadU32(b, shdr + 4));
  size_t r = ReadU32(b, shdr + 8);
  EXPECT_EQ("shd", ReadCString(b, ReadU32(b, r)));
  // 0x80000001 reads back as 1, since bit 31 is dropped.
  EXPECT_EQ(1u, ReadU32(b, r + 4));
  EXPECT_EQ(0u, ReadU32(b, r + 8));  // pair 1 absent
  EXPECT_EQ("vertex", ReadCString(b, ReadU32(b, r + 16)));
  EXPECT_EQ("fragment", ReadCString(b, ReadU32(b, r + 20)));
  EXPECT_EQ(0u, ReadU32(b, r + 36));  // pair 4 absent
  ASSERT_EQ(2u, ReadU32(b, r + 40));
  // The attribute count is at 40, then one reference each from 44, so the second is at 48.
  EXPECT_EQ("in_Colour", ReadCString(b, ReadU32(b, r + 48)));
}

TEST(PathChunkWriter, RecordHoldsItsSettingsAndPoints) {
  datafile::Writer w;
  datafile::PathEntry p;
  p.name = "pathLoop";
  p.kind = 1;
  p.closed = true;
  p.precision = 8;
  p.points = {{1, 2, 50}, {3, 4, 150}};
  datafile::WritePaths(w, {p, std::nullopt});
  Bytes b = w.Finish();

  size_t path = datafile::FindChunk(b, "PATH");
  ASSERT_EQ(2u, ReadU32(b, path));
  EXPECT_EQ(0u, ReadU32(b, path + 8));
  // Slot 0 holds the path; slot 1 is the empty one at path + 8.
  size_t r = ReadU32(b, path + 4);
  EXPECT_EQ("pathLoop", ReadCString(b, ReadU32(b, r)));
  EXPECT_EQ(1u, ReadU32(b, r + 4));
  EXPECT_EQ(1u, ReadU32(b, r + 8));
  EXPECT_EQ(8u, ReadU32(b, r + 12));
  ASSERT_EQ(2u, ReadU32(b, r + 16));
  // Points are three floats each from r + 20, so the second point's first value is at 32 and its
  // third, 150, at 40.
  EXPECT_EQ(3.0f, ReadF32(b, r + 32));
  EXPECT_EQ(150.0f, ReadF32(b, r + 40));
}
