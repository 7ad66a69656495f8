// Video playback over FFmpeg (Video.h): libavformat reads the file, libavcodec decodes its best
// video stream, libswscale converts each shown frame to RGBA. Decoding happens on the main thread
// when the status or a frame is asked for: frames whose time has come on the player's clock are
// decoded, the latest becomes the current frame, and once the stream is exhausted and the last
// frame's time is over the status returns to -2 (the last frame stays available). No sound.
// FFmpeg's libraries are opened by the first open of a video, not linked: linked, they and the
// hundred-odd libraries behind them would be loaded and relocated before every start of the runner,
// most of which never play a video.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/DynamicLibrary.h"
#include "core/Timing.h"
#include "platform/PlatformServices.h"
#include "platform/Video.h"
#include "run/RunGlobals.h"

int64_t (*g_pVideoClock)() = Timing_Time;

namespace {

// Every FFmpeg entry the player calls, with the library that holds it.
#define QZ_FFMPEG_ENTRIES(X)                                                                              \
  X(format, avformat_open_input) X(format, avformat_find_stream_info) X(format, av_find_best_stream)     \
  X(format, av_read_frame) X(format, avformat_close_input) X(codec, avcodec_alloc_context3)             \
  X(codec, avcodec_parameters_to_context) X(codec, avcodec_open2) X(codec, avcodec_free_context)        \
  X(codec, avcodec_send_packet) X(codec, avcodec_receive_frame) X(codec, av_packet_alloc)               \
  X(codec, av_packet_free) X(codec, av_packet_unref) X(util, av_frame_alloc) X(util, av_frame_free)     \
  X(util, av_frame_unref) X(util, av_frame_move_ref) X(util, av_rescale_q) X(util, av_log_set_level)    \
  X(scale, sws_getCachedContext) X(scale, sws_scale) X(scale, sws_freeContext)

struct FFmpeg {
#define QZ_FFMPEG_POINTER(library, name) QZ_DYNAMIC_LIBRARY_ENTRY(name)
  QZ_FFMPEG_ENTRIES(QZ_FFMPEG_POINTER)
#undef QZ_FFMPEG_POINTER
};

// The entries, once the libraries of the major versions the runner was built against have opened
// and hold them all; null when they cannot, which is said on the debug console (DynamicLibrary.h).
// Asked once per process.
const FFmpeg* LoadFFmpeg() {
  static FFmpeg entries;
  static const bool loaded = [] {
    DynamicLibrary format("libavformat.so." QZ_SONAME_VERSION(LIBAVFORMAT_VERSION_MAJOR));
    DynamicLibrary codec("libavcodec.so." QZ_SONAME_VERSION(LIBAVCODEC_VERSION_MAJOR));
    DynamicLibrary util("libavutil.so." QZ_SONAME_VERSION(LIBAVUTIL_VERSION_MAJOR));
    DynamicLibrary scale("libswscale.so." QZ_SONAME_VERSION(LIBSWSCALE_VERSION_MAJOR));
    if (!format.Opened() || !codec.Opened() || !util.Opened() || !scale.Opened()) return false;
#define QZ_FFMPEG_BIND(library, name) library.Bind(#name, entries.name);
    QZ_FFMPEG_ENTRIES(QZ_FFMPEG_BIND)
#undef QZ_FFMPEG_BIND
    return format.Complete() && codec.Complete() && util.Complete() && scale.Complete();
  }();
  return loaded ? &entries : nullptr;
}

const FFmpeg* ff = nullptr;

constexpr double kStatusStopped = -2.0;
constexpr double kStatusPlaying = 0.0;

struct Player {
  ~Player() {
    ff->sws_freeContext(scaler);
    ff->av_frame_free(&current);
    ff->av_frame_free(&next);
    ff->av_packet_free(&packet);
    ff->avcodec_free_context(&codec);
    ff->avformat_close_input(&format);
  }

  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* current = nullptr;  // the frame shown now (empty before the first)
  AVFrame* next = nullptr;     // a decoded frame whose time has not come yet
  SwsContext* scaler = nullptr;
  int stream = -1;
  int64_t start = 0;           // player clock when playing began
  int64_t end = -1;            // player time at which the last frame is over; -1 until known
  int64_t frameDuration = 0;   // from the stream's frame rate (0 when it names none)
  int64_t interval = 0;        // between the last two frames shown
  bool hasNext = false;
  bool hasFrame = false;
  bool draining = false;       // the file is read to its end; the decoder is being flushed
  double volume = 1.0;
  // The scaler's output: its rows padded and the block aligned, because the scaler's vector code
  // may write past the end of a row of a few pixels. Grown when a larger frame needs it.
  std::vector<uint8_t> scaled;
};

// The playback object (made by the first open, kept until closed) and its status.
std::unique_ptr<Player> g_player;
double g_status = kStatusStopped;

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The bundle's file of that name, else the working folder's, else the name itself (a URL works).
std::string Resolve(const char* name) {
  const std::string bundle = std::string(GetFilePrePend()) + name;
  if (FileExists(bundle)) return bundle;
  if (g_pWorkingDirectory != nullptr) {
    const std::string working = std::string(g_pWorkingDirectory) + name;
    if (FileExists(working)) return working;
  }
  return name;
}

// Player time of a frame in microseconds from the stream's start.
int64_t FrameTime(const Player& p, const AVFrame* frame) {
  const AVStream* s = p.format->streams[p.stream];
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = 0;
  if (s->start_time != AV_NOPTS_VALUE) pts -= s->start_time;
  return ff->av_rescale_q(pts, s->time_base, AV_TIME_BASE_Q);
}

// How long a frame shows: its own duration when the file gives one, else one frame of the
// stream's rate, else as long as the frame before it showed.
int64_t FrameDuration(const Player& p, const AVFrame* frame) {
#if LIBAVUTIL_VERSION_MAJOR >= 58
  const int64_t own = frame->duration;
#else
  const int64_t own = frame->pkt_duration;
#endif
  if (own > 0) return ff->av_rescale_q(own, p.format->streams[p.stream]->time_base, AV_TIME_BASE_Q);
  return p.frameDuration > 0 ? p.frameDuration : p.interval;
}

// The next decoded frame of the video stream; false at the end of the stream or on an error.
bool DecodeNext(Player& p, AVFrame* out) {
  for (;;) {
    const int got = ff->avcodec_receive_frame(p.codec, out);
    if (got == 0) return true;
    if (got != AVERROR(EAGAIN)) return false;
    if (p.draining) return false;
    if (ff->av_read_frame(p.format, p.packet) < 0) {
      p.draining = true;
      ff->avcodec_send_packet(p.codec, nullptr);
      continue;
    }
    if (p.packet->stream_index == p.stream) ff->avcodec_send_packet(p.codec, p.packet);
    ff->av_packet_unref(p.packet);
  }
}

// Brings the current frame up to the player's clock.
void Pump() {
  if (!g_player || g_status != kStatusPlaying) return;
  Player& p = *g_player;
  const int64_t now = g_pVideoClock() - p.start;
  while (p.end < 0) {
    if (!p.hasNext) {
      if (!DecodeNext(p, p.next)) {
        p.end = p.hasFrame ? FrameTime(p, p.current) + FrameDuration(p, p.current) : 0;
        break;
      }
      p.hasNext = true;
    }
    const int64_t due = FrameTime(p, p.next);
    if (due > now) break;
    if (p.hasFrame) p.interval = due - FrameTime(p, p.current);
    ff->av_frame_unref(p.current);
    ff->av_frame_move_ref(p.current, p.next);
    p.hasNext = false;
    p.hasFrame = true;
  }
  if (p.end >= 0 && now >= p.end) {
    g_status = kStatusStopped;
    dbg_csol->Output("Reached the end of playback, should send a notification\n");
  }
}

// Opens the file and its video decoder into p; false when the media cannot be played.
bool Open(Player& p, const std::string& location) {
  if (ff->avformat_open_input(&p.format, location.c_str(), nullptr, nullptr) != 0) return false;
  if (ff->avformat_find_stream_info(p.format, nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  p.stream = ff->av_find_best_stream(p.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (p.stream < 0 || decoder == nullptr) return false;
  p.codec = ff->avcodec_alloc_context3(decoder);
  if (p.codec == nullptr) return false;
  const AVStream* s = p.format->streams[p.stream];
  if (ff->avcodec_parameters_to_context(p.codec, s->codecpar) < 0 || ff->avcodec_open2(p.codec, decoder, nullptr) < 0)
    return false;
  if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0)
    p.frameDuration = ff->av_rescale_q(1, av_inv_q(s->avg_frame_rate), AV_TIME_BASE_Q);
  p.packet = ff->av_packet_alloc();
  p.current = ff->av_frame_alloc();
  p.next = ff->av_frame_alloc();
  return p.packet != nullptr && p.current != nullptr && p.next != nullptr;
}

}  // namespace

void QZVideoOpen(const char* name) {
  g_status = kStatusStopped;
  if (name == nullptr) return;
  if (ff == nullptr) {
    ff = LoadFFmpeg();
    if (ff == nullptr) {
      dbg_csol->Output("Error attempting to play media\n");
      return;
    }
    // The decoder's own messages stay off the runner's console; failures are reported below.
    ff->av_log_set_level(AV_LOG_QUIET);
  }
  // A player already open is replaced in place.
  g_player = std::make_unique<Player>();
  if (!Open(*g_player, Resolve(name))) {
    dbg_csol->Output("Error attempting to play media\n");
    // Nothing plays and the size reads 0.
    ff->avcodec_free_context(&g_player->codec);
    return;
  }
  g_player->start = g_pVideoClock();
  g_status = kStatusPlaying;
}

void QZVideoClose() {
  g_player.reset();
  g_status = kStatusStopped;
}

bool QZVideoDraw(uint8_t* bytes, int32_t) {
  if (!g_player) return false;
  Pump();
  Player& p = *g_player;
  if (!p.hasFrame || bytes == nullptr) return false;
  const AVFrame* f = p.current;
  // The caller sized the bytes from the stream's size: a frame of another size is scaled to it.
  const int width = p.codec->width, height = p.codec->height;
  if (f->height < 1 || width < 1 || height < 1) return false;
  p.scaler = ff->sws_getCachedContext(p.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), width,
                                  height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
  if (p.scaler == nullptr) return false;
  constexpr size_t kAlign = 64;
  const size_t row = static_cast<size_t>(width) * 4;
  const size_t stride = (row + kAlign - 1) / kAlign * kAlign + kAlign;
  const size_t need = stride * static_cast<size_t>(height) + 2 * kAlign;
  if (p.scaled.size() < need) p.scaled.resize(need);
  uint8_t* base = p.scaled.data();
  base += (kAlign - reinterpret_cast<uintptr_t>(base) % kAlign) % kAlign;
  uint8_t* planes[4] = {base, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(stride), 0, 0, 0};
  ff->sws_scale(p.scaler, f->data, f->linesize, 0, f->height, planes, strides);
  for (int y = 0; y < height; ++y) std::memcpy(bytes + row * static_cast<size_t>(y), base + stride * static_cast<size_t>(y), row);
  return true;
}

double QZVideoW() { return g_player && g_player->codec != nullptr ? g_player->codec->width : 0.0; }
double QZVideoH() { return g_player && g_player->codec != nullptr ? g_player->codec->height : 0.0; }

double QZVideoStatus() {
  Pump();
  return g_player ? g_status : kStatusStopped;
}

void QZVideoSetVolume(double volume) {
  if (g_player) g_player->volume = volume;
}
