// Ogg Vorbis encoding; see OggEncode.h.
#include "OggEncode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace game_assets {

namespace {

// Writes one finished Ogg page as its header bytes followed by its body bytes, the order pages are
// stored in.
void Append(datafile::Bytes& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

datafile::Bytes EncodeOgg(const std::vector<float>& samples, int channels, int rate, float quality) {
  vorbis_info info;
  vorbis_info_init(&info);
  // The channel check comes first so the later division by channels never divides by zero; on
  // refusal only info has been set up, so only info is cleared.
  if (channels < 1 || vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    throw std::runtime_error("vorbis encoder refused the settings");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x546F6C76);  // fixed serial number: reproducible bytes

  datafile::Bytes out;
  ogg_packet header, commentPacket, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);

  const size_t chunk = 4096;
  // Only whole frames count: 9 samples in 2 channels give 4 frames, and the odd sample is dropped.
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  size_t at = 0;
  bool eos = false;
  while (!eos) {
    // at never passes frames, so the subtraction cannot wrap; n reaches 0 once every frame has
    // been handed over.
    size_t n = std::min(chunk, frames - at);
    if (n == 0) {
      // Writing 0 frames marks the end of input, so the encoder emits its remaining blocks and
      // flags the last packet as end of stream.
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * channels + c];
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      at += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          Append(out, page);
          // An end-of-stream page ends the outer loop once this pass finishes.
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // The end-of-stream packet may still sit on an unfinished page, which pageout does not return.
    if (n == 0 && !eos) {
      // Everything written: flush what is left.
      while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);
      eos = true;
    }
  }

  // The block is cleared before the dsp state it was initialised from.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace game_assets
