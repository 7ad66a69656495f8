// The NeuQuant colour quantiser; see NeuQuant.h.
#include "render/NeuQuant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Learning is split into this many decay intervals.
constexpr int kCycles = 100;
constexpr int kSpecials = 3;
// The 253 neurons after the specials are the only ones that learn.
constexpr int kCutNetSize = NeuQuant::kNetSize - kSpecials;
constexpr int kRadiusBiasShift = 6;
// The radius is held scaled by 64, so that the integer decrease radius / 30 keeps its fractional
// precision.
constexpr int kInitRadius = 32 << kRadiusBiasShift;  // 2048
constexpr int kRadiusDecrease = 30;
// Divided by kAlphaBias this starts the learning rate at 1.0, so the first winner moves all the
// way onto its sample.
constexpr int kInitAlpha = 1024;
constexpr double kAlphaBias = 1024.0;
// The winner's frequency gain and the per-neuron frequency decay; kBetaGamma turns frequency into
// bias.
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;
// One pixel in 30 is sampled.
constexpr int kSampleFactor = 30;
// The largest float, used as a start value that any finite distance beats.
constexpr double kHuge = 3.4028234663852886e38;

// Rounds half up and clamps: 254.6 becomes 255, and -0.7 + 0.5 truncates to 0.
int Clamp255(double v) {
  const int i = static_cast<int>(v + 0.5);
  return i < 0 ? 0 : (i > 255 ? 255 : i);
}

}  // namespace

// Neuron 2 starts black and is replaced by the first sample in Learn. The learning neurons start
// on a grey ramp from 0 (neuron 3) up to about 254 (neuron 255).
NeuQuant::NeuQuant(const uint32_t* pixels, int count) : m_pPixels(pixels), m_count(count) {
  for (int c = 0; c < 3; ++c) {
    m_network[0][c] = 0.0;
    m_network[1][c] = 255.0;
    m_network[2][c] = 0.0;
  }
  for (int i = kSpecials; i < kNetSize; ++i)
    for (double& c : m_network[i]) c = (i - kSpecials) * 255.0 / kCutNetSize;
  for (int i = 0; i < kNetSize; ++i) {
    m_freq[i] = 1.0 / kNetSize;
    m_bias[i] = 0.0;
  }
}

// A prime that does not divide count is coprime with it, so stepping pos by it modulo count visits
// every pixel before any repeats; for example, 998 = 2 x 499 gives 491.
int NeuQuant::Step(int count) {
  for (int prime : {499, 491, 487})
    if (count % prime != 0) return prime;
  return 503;
}

// The L1-nearest neuron earns frequency and loses bias, while every neuron's frequency decays into
// bias, so a neuron that often wins is handicapped and a rarely used one catches up. The neuron
// returned is the biased winner, not the nearest.
int NeuQuant::Contest(double b, double g, double r) {
  double bestd = kHuge, bestbiasd = kHuge;
  int bestpos = -1, bestbiaspos = -1;
  for (int i = kSpecials; i < kNetSize; ++i) {
    const double* n = m_network[i];
    const double dist = std::fabs(n[0] - b) + std::fabs(n[1] - g) + std::fabs(n[2] - r);
    if (dist < bestd) {
      bestd = dist;
      bestpos = i;
    }
    const double biasdist = dist - m_bias[i];
    if (biasdist < bestbiasd) {
      bestbiasd = biasdist;
      bestbiaspos = i;
    }
    m_freq[i] -= kBeta * m_freq[i];
    m_bias[i] += kBetaGamma * m_freq[i];
  }
  m_freq[bestpos] += kBeta;
  m_bias[bestpos] -= kBetaGamma;
  return bestbiaspos;
}

// The neurons within rad of j, excluding the specials and neuron 2 (because lo is at least 2 and m
// must exceed it), are pulled toward the colour with factor a(rad² - q²)/rad². For example, rad =
// 2 and j = 10 move only neurons 9 and 11, both by the full factor a.
void NeuQuant::AlterNeighbours(double a, int rad, int j, double b, double g, double r) {
  const int lo = std::max(j - rad, kSpecials - 1), hi = std::min(j + rad, kNetSize);
  int k = j + 1, m = j - 1, q = 0;
  const double rad2 = static_cast<double>(rad) * rad;
  while (k < hi || m > lo) {
    const double factor = a * (rad2 - static_cast<double>(q) * q) / rad2;
    ++q;
    if (k < hi) {
      double* n = m_network[k++];
      n[0] -= factor * (n[0] - b);
      n[1] -= factor * (n[1] - g);
      n[2] -= factor * (n[2] - r);
    }
    if (m > lo) {
      double* n = m_network[m--];
      n[0] -= factor * (n[0] - b);
      n[1] -= factor * (n[1] - g);
      n[2] -= factor * (n[2] - r);
    }
  }
}

void NeuQuant::Learn() {
  // With kSampleFactor 30 this is 39: each decay cuts alpha by 1/39.
  const int alphadec = 30 + (kSampleFactor - 1) / 3;
  const int samples = m_count / kSampleFactor;
  // Fewer than kCycles samples would make the decay interval 0: decay after every sample instead.
  const int delta = std::max(samples / kCycles, 1);
  int alpha = kInitAlpha, radius = kInitRadius;
  // The first radius is 2048 >> 6 = 32 neurons.
  int rad = radius >> kRadiusBiasShift;
  if (rad <= 1) rad = 0;
  // With fewer than 30 pixels, nothing is learned and neuron 2 stays black.
  if (samples == 0) return;
  const int step = Step(m_count);
  int pos = 0;
  for (int i = 0; i < samples;) {
    const uint32_t p = m_pPixels[pos];
    const double b = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, r = p & 0xFF;
    if (i == 0) {
      m_network[2][0] = b;
      m_network[2][1] = g;
      m_network[2][2] = r;
    }
    int j = -1;
    // A sample that exactly matches a special neuron claims it without a contest, and special
    // neurons are never moved.
    for (int s = 0; s < kSpecials && j < 0; ++s)
      if (m_network[s][0] == b && m_network[s][1] == g && m_network[s][2] == r) j = s;
    if (j < 0) j = Contest(b, g, r);
    if (j >= kSpecials) {
      const double a = alpha / kAlphaBias;
      double* n = m_network[j];
      n[0] -= a * (n[0] - b);
      n[1] -= a * (n[1] - g);
      n[2] -= a * (n[2] - r);
      if (rad > 0) AlterNeighbours(a, rad, j, b, g, r);
    }
    // The 64-bit sum cannot overflow before the modulo.
    pos = static_cast<int>((static_cast<int64_t>(pos) + step) % m_count);
    ++i;
    if (i % delta == 0) {
      // For example, radius 2048 loses 68 and becomes 1980, which gives rad 30; once rad falls to
      // 1, neighbour updates stop.
      alpha -= alpha / alphadec;
      radius -= radius / kRadiusDecrease;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
    }
  }
}

void NeuQuant::BuildColourMap() {
  for (int i = 0; i < kNetSize; ++i) {
    for (int c = 0; c < 3; ++c) m_colourMap[i][c] = Clamp255(m_network[i][c]);
    // The neuron index is stored alongside the colour because InxBuild reorders the entries.
    m_colourMap[i][3] = i;
  }
}

// Selection sort by green. m_greenIndex holds, for each green value present, the middle of its
// run, and for each missing value, the start of the next higher run. For example, greens 10, 10,
// 10 at positions 0 to 2 followed by 20 at position 3 give index[10] = 1 and index[11..19] = 3.
void NeuQuant::InxBuild() {
  int previous = 0, start = 0;
  for (int i = 0; i < kNetSize; ++i) {
    int smallest = i, smallval = m_colourMap[i][1];
    for (int j = i + 1; j < kNetSize; ++j)
      if (m_colourMap[j][1] < smallval) {
        smallest = j;
        smallval = m_colourMap[j][1];
      }
    if (i != smallest) std::swap(m_colourMap[i], m_colourMap[smallest]);
    if (smallval != previous) {
      m_greenIndex[previous] = (start + i) >> 1;
      for (int j = previous + 1; j < smallval; ++j) m_greenIndex[j] = i;
      previous = smallval;
      start = i;
    }
  }
  // The last run gets its midpoint, and any higher green values point at the final entry.
  m_greenIndex[previous] = (start + kNetSize - 1) >> 1;
  for (int j = previous + 1; j < kNetSize; ++j) m_greenIndex[j] = kNetSize - 1;
}

// The search walks up with i and down with j from the green index. A direction stops once its
// green gap alone reaches the best distance, because the L1 distance can only be larger. The
// starting value 1000 is above the largest possible distance of 765, so the first entry checked
// always becomes the best. The result is a sorted position, not a neuron index.
int NeuQuant::Lookup(uint32_t pixel) const {
  const int b = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, r = pixel & 0xFF;
  int bestd = 1000, best = -1;
  int i = m_greenIndex[g], j = i - 1;
  while (i < kNetSize || j >= 0) {
    if (i < kNetSize) {
      const int32_t* p = m_colourMap[i];
      int dist = p[1] - g;
      if (dist >= bestd) {
        i = kNetSize;
      } else {
        ++i;
        dist = std::abs(dist) + std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            // i has already moved past the entry, so the match is at i - 1.
            best = i - 1;
          }
        }
      }
    }
    if (j >= 0) {
      const int32_t* p = m_colourMap[j];
      int dist = g - p[1];
      if (dist >= bestd) {
        j = -1;
      } else {
        --j;
        dist = std::abs(dist) + std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = j + 1;
          }
        }
      }
    }
  }
  return best;
}

// Entries are stored as blue, green, red, and are returned here reordered as red, green, blue.
void NeuQuant::Colour(int k, uint8_t* r, uint8_t* g, uint8_t* b) const {
  *r = static_cast<uint8_t>(m_colourMap[k][2]);
  *g = static_cast<uint8_t>(m_colourMap[k][1]);
  *b = static_cast<uint8_t>(m_colourMap[k][0]);
}
