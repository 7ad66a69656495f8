// The Ogg Vorbis decoder the stream channels use: libvorbisfile, the floating-point reference
// decoder (faster on current processors than the integer one), behind the two calls whose form the
// channels keep: a read of 16-bit signed samples in the machine's byte order, and a seek to a time
// in milliseconds. Everything else (open, info, totals, sample and raw seeks, clear) is called as
// libvorbisfile declares it. Internal to runner/audio.
#pragma once

// libvorbisfile's header otherwise defines four callback tables in every file that includes it.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdint>

// Reads up to bytes of interleaved 16-bit samples into out; the bytes read (whole frames), 0 at the
// end of the stream, or a negative decoder error (OV_EINVAL when bytes holds no whole frame).
// *section receives the logical stream's index. The samples are those ov_read gives.
long Ogg_Read(OggVorbis_File* file, char* out, int bytes, int* section);

// Seeks to ms milliseconds from the start of the stream; 0, or a negative decoder error (a time
// before the start or past the end is OV_EINVAL).
inline int Ogg_TimeSeekMs(OggVorbis_File* file, int64_t ms) {
  return ov_time_seek(file, static_cast<double>(ms) / 1000.0);
}
