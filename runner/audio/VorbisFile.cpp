// Reading 16-bit samples from libvorbisfile (VorbisFile.h). ov_read converts each float sample one
// at a time (x * 32768 rounded to nearest, ties to even, then clamped to 16 bits); here the same
// conversion runs four samples at a time over ov_read_float's channel arrays, giving the same
// samples for a fraction of the cost.
#include "audio/VorbisFile.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>

namespace {

// One sample as ov_read gives it. Scaling by 32768 is exact in float; NaN gives -32768, as there.
int16_t Sample(float x) {
  float y = x * 32768.0f;
  if (!(y >= -32768.0f)) return -32768;
  if (y >= 32767.0f) return 32767;
  return static_cast<int16_t>(std::lrint(y));
}

#if defined(__SSE2__)
// Four samples to 32-bit integers the same way (packing to 16 bits then saturates, which clamps).
__m128i Samples4(const float* x) {
  __m128 y = _mm_mul_ps(_mm_loadu_ps(x), _mm_set1_ps(32768.0f));
  // max gives its second operand for NaN: -32768.
  y = _mm_min_ps(_mm_max_ps(y, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  return _mm_cvtps_epi32(y);
}
#endif

void Interleave(float** pcm, int channels, long frames, int16_t* out) {
  long i = 0;
#if defined(__SSE2__)
  if (channels == 1) {
    for (; i + 8 <= frames; i += 8) {
      __m128i packed = _mm_packs_epi32(Samples4(pcm[0] + i), Samples4(pcm[0] + i + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
  } else if (channels == 2) {
    for (; i + 4 <= frames; i += 4) {
      __m128i left = Samples4(pcm[0] + i), right = Samples4(pcm[1] + i);
      __m128i packed = _mm_packs_epi32(_mm_unpacklo_epi32(left, right), _mm_unpackhi_epi32(left, right));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), packed);
    }
  }
#endif
  for (; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) out[i * channels + c] = Sample(pcm[c][i]);
  }
}

}  // namespace

long Ogg_Read(OggVorbis_File* file, char* out, int bytes, int* section) {
  // A chained stream may change its channel count at a link, which is known only once the new
  // link's first packet is decoded: ov_read sizes its copy after that; the float read cannot.
  if (!ov_seekable(file) || ov_streams(file) != 1) return ov_read(file, out, bytes, __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__, 2, 1, section);
  vorbis_info* info = ov_info(file, -1);
  if (info == nullptr) return OV_EINVAL;
  const int channels = info->channels;
  const long frames = bytes / (2 * channels);
  if (frames <= 0) return OV_EINVAL;
  float** pcm = nullptr;
  long n = ov_read_float(file, &pcm, static_cast<int>(frames), section);
  if (n <= 0) return n;
  Interleave(pcm, channels, n, reinterpret_cast<int16_t*>(out));
  return n * 2 * channels;
}
