// Video playback on small videos the test writes with FFmpeg (two frames of raw RGB, one second
// each), played against a clock the test moves, and on missing and damaged files.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "platform/Video.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"

namespace {

// The frames are four pixels wide and two high. Pixel() sizes its buffer from these as four bytes
// per pixel, which gives 32 bytes.
constexpr int kWidth = 4, kHeight = 2;

struct Rgb {
  uint8_t r, g, b;
};

// Writes one frame per colour, each shown for one second; false when FFmpeg refuses a step.
bool WriteVideo(const std::string& path, const std::vector<Rgb>& colours) {
  // The container comes from the format name "nut" rather than from the file's extension.
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "nut", path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = kWidth;
  enc->height = kHeight;
  enc->pix_fmt = AV_PIX_FMT_RGB24;
  // A time base of one second per unit makes each frame's pts its start time in seconds, so frame
  // i covers seconds i to i+1.
  enc->time_base = AVRational{1, 1};
  enc->framerate = AVRational{1, 1};
  // Once a step fails, `ok` stays false and later steps are skipped, but the frees at the end
  // still run.
  bool ok = avcodec_open2(enc, codec, nullptr) == 0 && avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
  // The muxer may replace the stream's time base when the header is written, which is why drain
  // rescales each packet from the encoder's time base to the stream's.
  stream->time_base = enc->time_base;
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  frame->width = kWidth;
  frame->height = kHeight;
  frame->format = AV_PIX_FMT_RGB24;
  // The buffer's rows may be padded, so the pixel loop steps rows by linesize[0], not by 3 *
  // kWidth.
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  // Writes every packet the encoder has ready. It is called after each frame and once more after
  // the flush.
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) == 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  for (size_t i = 0; ok && i < colours.size(); ++i) {
    ok = av_frame_make_writable(frame) >= 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // In RGB24 each pixel is three bytes. For example, x = 2, y = 1 is at linesize[0] + 6.
        uint8_t* p = frame->data[0] + y * frame->linesize[0] + 3 * x;
        p[0] = colours[i].r;
        p[1] = colours[i].g;
        p[2] = colours[i].b;
      }
    }
    frame->pts = static_cast<int64_t>(i);
    ok = ok && avcodec_send_frame(enc, frame) >= 0;
    drain();
  }
  // A null frame flushes the encoder, and the drain after it writes whatever packets were still
  // held.
  avcodec_send_frame(enc, nullptr);
  drain();
  ok = ok && av_write_trailer(out) >= 0;
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

// The fake clock's reading. A frame second is 1000000 of its units, as the test's steps of 1500000
// and 1000000 against one-second frames show.
int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

class Video : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    g_now = 5000000;
    // The previous clock is kept so TearDown can put it back after closing any player the test
    // left open.
    saved_ = g_pVideoClock;
    g_pVideoClock = FakeClock;
  }
  void TearDown() override {
    QZVideoClose();
    g_pVideoClock = saved_;
  }
  // The first pixel of the current frame, or the fill when no frame was copied.
  static std::vector<uint8_t> Pixel() {
    // Every byte starts as 7, and the draw overwrites the first pixel with the frame's colour and
    // an alpha of 255.
    std::vector<uint8_t> bytes(kWidth * kHeight * 4, 7);
    if (!QZVideoDraw(bytes.data(), 0)) return {};
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
  }
  TempDir dir_;
  int64_t (*saved_)() = nullptr;
};

TEST_F(Video, PlaysEachFrameInItsTimeAndStopsAfterTheLast) {
  const std::string path = dir_.File("clip.nut");
  ASSERT_TRUE(WriteVideo(path, {{10, 20, 30}, {200, 100, 50}}));
  EXPECT_EQ(-2.0, QZVideoStatus());
  EXPECT_FALSE(QZVideoDraw(nullptr, 0));
  QZVideoOpen(path.c_str());
  EXPECT_EQ(0.0, QZVideoStatus());
  EXPECT_EQ(kWidth, QZVideoW());
  EXPECT_EQ(kHeight, QZVideoH());
  EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 255}), Pixel());
  // The clock is 1.5 s after the open, inside the second frame's second (1 s to 2 s).
  g_now += 1500000;
  EXPECT_EQ(0.0, QZVideoStatus());
  EXPECT_EQ((std::vector<uint8_t>{200, 100, 50, 255}), Pixel());
  // After the last frame's second the player stops and keeps that frame.
  ConsoleCapture console;
  // The clock is 2.5 s after the open, past the end of the two frames.
  g_now += 1000000;
  EXPECT_EQ(-2.0, QZVideoStatus());
  EXPECT_EQ((std::vector<uint8_t>{200, 100, 50, 255}), Pixel());
  EXPECT_EQ(1, console.Count("Reached the end of playback, should send a notification\n"));
  QZVideoClose();
  EXPECT_EQ(-2.0, QZVideoStatus());
  EXPECT_EQ(0.0, QZVideoW());
}

TEST_F(Video, MissingOrDamagedMediaNeverPlays) {
  const std::string damaged = dir_.File("damaged.nut");
  // A file of 4096 identical bytes, with no container header for FFmpeg to recognise.
  std::ofstream(damaged, std::ios::binary) << std::string(4096, '\x5a');
  for (const std::string& path : {dir_.File("missing.nut"), damaged}) {
    ConsoleCapture console;
    QZVideoOpen(path.c_str());
    EXPECT_EQ(-2.0, QZVideoStatus()) << path;
    EXPECT_EQ(0.0, QZVideoW());
    EXPECT_TRUE(Pixel().empty());
    EXPECT_EQ(1, console.Count("Error attempting to play media\n"));
  }
}

TEST_F(Video, OpeningAgainReplacesThePlayer) {
  const std::string first = dir_.File("first.nut"), second = dir_.File("second.nut");
  ASSERT_TRUE(WriteVideo(first, {{1, 2, 3}}));
  ASSERT_TRUE(WriteVideo(second, {{4, 5, 6}, {7, 8, 9}}));
  QZVideoOpen(first.c_str());
  QZVideoOpen(second.c_str());
  // The second open wins: the pixel is the second clip's first colour, not the first clip's.
  EXPECT_EQ((std::vector<uint8_t>{4, 5, 6, 255}), Pixel());
}

}  // namespace
