// Reading back SDL's disk audio capture; see DiskAudioCapture.h.
#include "support/DiskAudioCapture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

// Opening at the end makes tellg give the byte count; a file that cannot be opened yields 0, so a
// test can poll before the driver has created it.
long DiskCaptureSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<long>(in.tellg()) : 0;
}

std::vector<float> DiskCaptureMono(const std::string& path, long from) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Clamping `from` to the size means an offset at or past the end leaves no bytes and so no
  // samples, instead of erasing out of range.
  raw.erase(raw.begin(), raw.begin() + std::min(from, static_cast<long>(raw.size())));
  // A frame is two 4-byte floats (8 bytes) and a trailing partial frame is dropped: 20 bytes give
  // 2 frames.
  const size_t frames = raw.size() / sizeof(float) / 2;
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    float pair[2];
    // Copying the bytes into a float array avoids reading floats at a possibly unaligned address
    // inside the char buffer.
    std::copy_n(raw.data() + i * sizeof pair, sizeof pair, reinterpret_cast<char*>(pair));
    mono[i] = (pair[0] + pair[1]) / 2;
  }
  return mono;
}

double DiskCaptureRms(const std::vector<float>& mono) {
  double power = 0;
  for (float x : mono) power += static_cast<double>(x) * x;
  return mono.empty() ? 0 : std::sqrt(power / static_cast<double>(mono.size()));
}

double DiskCaptureToneShare(const std::vector<float>& mono, double hz) {
  double best = 0;
  // The device rate is unknown, so each candidate rate is tried and the largest share kept.
  for (int rate : {44100, 48000, 22050}) {
    const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
    double q1 = 0, q2 = 0, power = 0;
    for (float x : mono) {
      const double q0 = c * q1 - q2 + x;
      q2 = q1;
      q1 = q0;
      power += static_cast<double>(x) * x;
    }
    // The Goertzel squared magnitude at w. For a pure tone of amplitude A over N samples it is
    // about (A N / 2)^2, and the divisor power * N / 2 is (N A^2 / 2) * N / 2, the same, so a
    // clean tone scores about 1.
    const double tone = q1 * q1 + q2 * q2 - c * q1 * q2;
    if (power > 0) best = std::max(best, tone / (power * static_cast<double>(mono.size()) / 2));
  }
  return best;
}
