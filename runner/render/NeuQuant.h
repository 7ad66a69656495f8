// NeuQuant: the neural-net colour quantiser (Dekker, 1994) in its floating-point form with three
// special neurons (0 black, 1 white, 2 the first sample's colour), giving a GIF frame a palette of
// its own. One quantiser serves one frame: Learn over the pixels, then BuildColourMap and
// InxBuild, then Lookup each pixel. Pixels are 32-bit words with red in the low byte. Main thread
// only.
#pragma once

#include <cstdint>

class NeuQuant {
 public:
  static constexpr int kNetSize = 256;

  // The pixels are read, not copied; they must outlive the quantiser.
  NeuQuant(const uint32_t* pixels, int count);

  // The sampling step through the pixels: 499 unless the count is a multiple of it, else 491,
  // else 487, else 503.
  static int Step(int count);
  void Learn();
  // The neurons as colour-map entries (blue, green, red, neuron index), rounded and clamped.
  void BuildColourMap();
  // Sorts the colour map by green and builds the green index for Lookup.
  void InxBuild();
  // The colour-map position closest to the pixel.
  int Lookup(uint32_t pixel) const;
  // Entry k of the sorted map as red, green, blue.
  void Colour(int k, uint8_t* r, uint8_t* g, uint8_t* b) const;

 private:
  void AlterNeighbours(double a, int rad, int j, double b, double g, double r);
  int Contest(double b, double g, double r);

  const uint32_t* m_pPixels;
  int m_count;
  double m_network[kNetSize][3];  // blue, green, red
  double m_bias[kNetSize];
  double m_freq[kNetSize];
  int32_t m_colourMap[kNetSize][4];  // blue, green, red, neuron
  int32_t m_greenIndex[kNetSize];
};
