// Reading RIFF/WAVE images into mixer buffers.
#include <gtest/gtest.h>

#include "AudioTestUtil.h"
#include "audio/ALut.h"

namespace {

// Presetting -1 means a parameter the query does not write reads as -1, so it cannot match an
// expected value by accident.
ALint BufferInt(ALuint id, ALenum param) {
  ALint value = -1;
  alGetBufferi(id, param, &value);
  return value;
}

// Chunks other than "fmt " and "data" are passed over, including an odd-length LIST chunk, and an
// empty "fact" chunk between format and data is accepted too.
TEST(WavTest, AcceptsOtherChunksAndPadBytes) {
  MixerContext mixer;
  std::vector<int16_t> samples = {1, -2, 3, -4};
  WavImage wav;
  wav.Chunk("LIST", {'I', 'N', 'F', 'O', 'x'})  // odd length: a pad byte follows
      .Format(1, 2, 22050, 16, 2)              // 18-byte format chunk
      .Chunk("fact", {})
      .Data(samples);
  ALuint id = alutCreateBufferFromFileImage(wav.Bytes().data(), static_cast<int64_t>(wav.Bytes().size()));
  ASSERT_NE(id, 0u);
  EXPECT_EQ(BufferInt(id, AL_CHANNELS), 2);
  EXPECT_EQ(BufferInt(id, AL_BITS), 16);
  EXPECT_EQ(BufferInt(id, AL_FREQUENCY), 22050);
  // Four int16 samples make 8 bytes; the data chunk is last in the image, so the buffer's data
  // pointer checked next is the image end minus those 8 bytes.
  EXPECT_EQ(BufferInt(id, AL_SIZE), 8);
  // Played in place: the buffer points into the image.
  EXPECT_EQ(mixer.context->FindBuffer(id)->data, wav.Bytes().data() + wav.Bytes().size() - 8);

  // 8-bit WAV samples are unsigned around 128, one byte each, so three samples give a size of 3.
  WavImage mono8;
  mono8.Format(1, 1, 8000, 8).Data(std::vector<uint8_t>{128, 129, 130});
  ALuint eight = alutCreateBufferFromFileImage(mono8.Bytes().data(), static_cast<int64_t>(mono8.Bytes().size()));
  EXPECT_EQ(BufferInt(eight, AL_BITS), 8);
  EXPECT_EQ(BufferInt(eight, AL_SIZE), 3);
}

// Every case must make alutCreateBufferFromFileImage return 0.
TEST(WavTest, RefusesWhatItCannotPlayOrRead) {
  MixerContext mixer;
  std::vector<int16_t> samples(6, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The cases cover chunk order, a 24-bit depth, 6 and 0 channels, the 0xFFFE format tag, a 4-byte
  // format chunk, missing or empty data, a zero rate, chunk sizes far past the image end, and
  // headers that are short or not WAVE.
  std::vector<Case> cases = {
      {"data before fmt", WavImage().Data(samples).Format(1, 1, 8000, 16).Bytes()},
      {"24-bit", WavImage().Format(1, 1, 8000, 24).Data(samples).Bytes()},
      {"6 channels", WavImage().Format(1, 6, 8000, 16).Data(samples).Bytes()},
      {"zero channels", WavImage().Format(1, 0, 8000, 16).Data(samples).Bytes()},
      {"extensible tag", WavImage().Format(0xFFFE, 2, 8000, 16).Data(samples).Bytes()},
      {"short fmt", WavImage().Chunk("fmt ", {1, 0, 1, 0}).Data(samples).Bytes()},
      {"no data", WavImage().Format(1, 1, 8000, 16).Bytes()},
      {"empty data", WavImage().Format(1, 1, 8000, 16).Data(std::vector<int16_t>{}).Bytes()},
      {"zero rate", WavImage().Format(1, 1, 0, 16).Data(samples).Bytes()},
      {"huge chunk", WavImage().Format(1, 1, 8000, 16).ChunkHeader("data", 0xFFFFFFF0u).Bytes()},
      {"huge skipped chunk", WavImage().ChunkHeader("LIST", 0x7FFFFFFFu).Bytes()},
      {"truncated header", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}},
      {"not WAVE", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}},
  };
  // Cut a good image at every length short of its end.
  std::vector<uint8_t> good = WavImage().Format(1, 1, 8000, 16).Data(samples).Bytes();
  // Lengths run from 0 up to one byte short of the whole image, so the empty image is also
  // refused.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(alutCreateBufferFromFileImage(c.bytes.data(), static_cast<int64_t>(c.bytes.size())), 0u)
        << c.what << " " << c.bytes.size();
  }
  // The uncut image is accepted, so each cut above fails only because bytes are missing.
  EXPECT_NE(alutCreateBufferFromFileImage(good.data(), static_cast<int64_t>(good.size())), 0u);
  EXPECT_EQ(mixer.context->bufferFirst, mixer.context->bufferLast);  // failures left no buffer behind
}

// Reads are little-endian: bytes 34 12 give 0x1234 and 78 56 34 12 give 0x12345678, which uses all
// six bytes.
TEST(WavTest, MemoryStreamReadsOnlyWhatRemains) {
  const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
  MemoryStream stream;
  MemoryStreamInit(&stream, bytes, sizeof(bytes));
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  EXPECT_TRUE(MemoryStreamReadU16(&stream, &u16));
  EXPECT_EQ(u16, 0x1234);
  EXPECT_TRUE(MemoryStreamReadU32(&stream, &u32));
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_TRUE(MemoryStreamAtEOF(&stream));
  // Skipping zero bytes at the end succeeds, while a 2-byte read there fails.
  EXPECT_TRUE(MemoryStreamSkip(&stream, 0));
  EXPECT_FALSE(MemoryStreamReadU16(&stream, &u16));
  // With only 3 bytes a 4-byte read fails and leaves remaining at 3, so a failed read consumes
  // nothing.
  MemoryStreamInit(&stream, bytes, 3);
  EXPECT_FALSE(MemoryStreamReadU32(&stream, &u32));
  EXPECT_EQ(stream.remaining, 3u);
}

}  // namespace
