// Ogg Vorbis encoding for fixtures (OggEncoder.h) through libvorbisenc loaded with dlmopen.
#include "support/OggEncoder.h"

#include <dlfcn.h>
#include <ogg/ogg.h>

// The encoder's types live in a namespace of their own: the runner's decoder declares types of the
// same names with other layouts.
namespace venc {
#include <vorbis/vorbisenc.h>
}  // namespace venc

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

using namespace venc;

namespace {

// The encoder library (with its libvorbis and libogg) in a new link namespace.
void* Library() {
  // The handle is loaded once, on the first call, by the static's initialisation. If the load
  // throws, the static stays uninitialised and the next call tries again.
  static void* handle = [] {
    void* h = dlmopen(LM_ID_NEWLM, "libvorbisenc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) throw std::runtime_error(std::string("cannot load libvorbisenc: ") + dlerror());
    return h;
  }();
  return handle;
}

// Every symbol is looked up in the separate link namespace, never in the process's own libraries.
void* Symbol(const char* name) {
  void* p = dlsym(Library(), name);
  if (p == nullptr) throw std::runtime_error(std::string("libvorbisenc lacks ") + name);
  return p;
}

// The library's function of that name, typed from its declaration (which is never linked: the
// runner's decoder defines some of the same names).
#define LIB(name) static auto* const p_##name = reinterpret_cast<decltype(&name)>(Symbol(#name))

}  // namespace

// The LIB pointers below are function-local statics, so each symbol is resolved on the first
// encode and reused afterwards; a missing symbol throws before any state is created.
std::vector<uint8_t> EncodeOgg(const std::vector<float>& interleaved, int channels, int rate, float quality) {
  LIB(vorbis_info_init);
  LIB(vorbis_encode_init_vbr);
  LIB(vorbis_comment_init);
  LIB(vorbis_analysis_init);
  LIB(vorbis_block_init);
  LIB(vorbis_analysis_headerout);
  LIB(vorbis_analysis_buffer);
  LIB(vorbis_analysis_wrote);
  LIB(vorbis_analysis_blockout);
  LIB(vorbis_analysis);
  LIB(vorbis_bitrate_addblock);
  LIB(vorbis_bitrate_flushpacket);
  LIB(vorbis_block_clear);
  LIB(vorbis_dsp_clear);
  LIB(vorbis_comment_clear);
  LIB(vorbis_info_clear);
  LIB(ogg_stream_init);
  LIB(ogg_stream_packetin);
  LIB(ogg_stream_flush);
  LIB(ogg_stream_pageout);
  LIB(ogg_page_eos);
  LIB(ogg_stream_clear);

  std::vector<uint8_t> out;
  // Appends one Ogg page, header bytes then body bytes, to the result.
  auto put = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  vorbis_info info;
  p_vorbis_info_init(&info);
  if (p_vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) throw std::runtime_error("encoder settings");
  vorbis_comment comment;
  p_vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  p_vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  p_vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // 0x51A7 is passed as the logical stream's serial number.
  p_ogg_stream_init(&stream, 0x51A7);
  ogg_packet header, comments, codebooks;
  // The three Vorbis header packets go into the stream before any audio packet.
  p_vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
  p_ogg_stream_packetin(&stream, &header);
  p_ogg_stream_packetin(&stream, &comments);
  p_ogg_stream_packetin(&stream, &codebooks);
  // Flushing forces the header packets onto pages of their own before audio begins.
  ogg_page page;
  while (p_ogg_stream_flush(&stream, &page) != 0) put(page);

  // A trailing partial frame, left when the sample count is not a multiple of channels, is dropped
  // by this division.
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  size_t at = 0;
  bool end = false;
  while (!end) {
    // Input is fed in slices of at most 1024 frames. Once every frame is in, n is 0, and the
    // zero-length wrote call marks the end of input.
    size_t n = std::min<size_t>(1024, frames - at);
    if (n == 0) {
      p_vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = p_vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        // Splits the interleaved samples into per-channel planes: with 2 channels, at 1024 and i
        // 0, channel 1 reads index 2049.
        for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(at + i) * static_cast<size_t>(channels) + c];
      }
      p_vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      at += n;
    }
    // Each complete block is analysed and run through bitrate management, and every packet it
    // yields goes into the stream as pages fill.
    while (p_vorbis_analysis_blockout(&dsp, &block) == 1) {
      p_vorbis_analysis(&block, nullptr);
      p_vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (p_vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        p_ogg_stream_packetin(&stream, &packet);
        while (p_ogg_stream_pageout(&stream, &page) != 0) {
          put(page);
          // The outer loop stops only after the page carrying the end-of-stream flag has been
          // appended.
          end = end || p_ogg_page_eos(&page) != 0;
        }
      }
    }
  }
  // The encoder state is released in the reverse order of its initialisation.
  p_ogg_stream_clear(&stream);
  p_vorbis_block_clear(&block);
  p_vorbis_dsp_clear(&dsp);
  p_vorbis_comment_clear(&comment);
  p_vorbis_info_clear(&info);
  return out;
}

std::vector<float> SineFrames(double hz, int rate, int frames, int channels, double amplitude) {
  std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (int i = 0; i < frames; ++i) {
    // The sine value at frame i: with hz 441, rate 44100 and the default amplitude 0.5, frame 25
    // gives 0.5 × sin(π/2) = 0.5.
    float v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(i) * static_cast<size_t>(channels) + c] = v;
  }
  return samples;
}
