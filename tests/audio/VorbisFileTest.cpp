// The decoder's 16-bit read and millisecond seek: the read gives exactly the samples ov_read gives
// (rounding, clamping of loud passages, frame tails, mono and stereo), and the seek lands on the
// sample of the time asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/OggEncoder.h"
#include "audio/VorbisFile.h"

namespace {

// A seekable stream over bytes in memory.
struct Blob {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};

size_t BlobRead(void* out, size_t size, size_t count, void* data) {
  Blob* blob = static_cast<Blob*>(data);
  size_t n = std::min(size * count, blob->bytes.size() - blob->at);
  std::memcpy(out, blob->bytes.data() + blob->at, n);
  blob->at += n;
  return size != 0 ? n / size : 0;
}

int BlobSeek(void* data, ogg_int64_t offset, int whence) {
  Blob* blob = static_cast<Blob*>(data);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(blob->at) : static_cast<ogg_int64_t>(blob->bytes.size());
  if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(blob->bytes.size())) return -1;
  blob->at = static_cast<size_t>(base + offset);
  return 0;
}

long BlobTell(void* data) { return static_cast<long>(static_cast<Blob*>(data)->at); }

struct Decoder {
  explicit Decoder(const std::vector<uint8_t>& ogg) : blob{ogg} {
    ov_callbacks callbacks{BlobRead, BlobSeek, nullptr, BlobTell};
    EXPECT_EQ(ov_open_callbacks(&blob, &file, nullptr, 0, callbacks), 0);
  }
  ~Decoder() { ov_clear(&file); }
  Blob blob;
  OggVorbis_File file{};
};

// Every byte of the stream, read `step` bytes at a time.
template <typename Read>
std::vector<char> ReadAll(const std::vector<uint8_t>& ogg, int step, Read read) {
  Decoder d(ogg);
  std::vector<char> all, buffer(step);
  int section = 0;
  for (long n; (n = read(&d.file, buffer.data(), step, &section)) > 0;) all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  return all;
}

long ReferenceRead(OggVorbis_File* file, char* out, int bytes, int* section) {
  return ov_read(file, out, bytes, __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__, 2, 1, section);
}

TEST(VorbisFile, ReadGivesTheSamplesOfTheReferenceRead) {
  struct Case {
    int channels;
    double amplitude;  // above 1, the decoded wave passes full scale and is clamped
    int step;          // bytes per read: odd frame counts leave tails past the four-sample groups
  };
  const Case cases[] = {{1, 0.5, 4096}, {1, 1.4, 1002}, {2, 0.5, 16384}, {2, 1.4, 1004}, {2, 0.9, 12}};
  for (const Case& c : cases) {
    std::vector<uint8_t> ogg = EncodeOgg(SineFrames(441, 22050, 20000, c.channels, c.amplitude), c.channels, 22050);
    std::vector<char> ours = ReadAll(ogg, c.step, Ogg_Read);
    std::vector<char> reference = ReadAll(ogg, c.step, ReferenceRead);
    ASSERT_EQ(ours.size(), 2u * c.channels * 20000) << c.channels << " " << c.amplitude;
    EXPECT_TRUE(ours == reference) << c.channels << " " << c.amplitude << " " << c.step;
    if (c.amplitude > 1) {
      const int16_t* samples = reinterpret_cast<const int16_t*>(ours.data());
      EXPECT_NE(std::find(samples, samples + ours.size() / 2, 32767), samples + ours.size() / 2) << "no clamped sample";
    }
  }
}

TEST(VorbisFile, ReadWantsRoomForAFrameAndSeekLandsOnTheTimesSample) {
  std::vector<uint8_t> ogg = EncodeOgg(SineFrames(441, 22050, 22050, 2), 2, 22050);
  Decoder d(ogg);
  char out[4];
  int section = 0;
  EXPECT_EQ(Ogg_Read(&d.file, out, 3, &section), OV_EINVAL);
  EXPECT_EQ(Ogg_Read(&d.file, out, 4, &section), 4);
  ASSERT_EQ(Ogg_TimeSeekMs(&d.file, 250), 0);
  EXPECT_EQ(ov_pcm_tell(&d.file), 22050 / 4);
  EXPECT_EQ(Ogg_TimeSeekMs(&d.file, 2000), OV_EINVAL);
}

}  // namespace
