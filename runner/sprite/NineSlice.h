// Nine-slice settings of a sprite: four guide lines cutting the frame into a 3 x 3 grid, the
// enabled switch and the tile modes of the four edges and the centre (0 stretch, 1 repeat,
// 2 mirror, 3 single, 4 hide). So far these are the settings as a sprite record carries them; the
// script object, its built-ins and the sliced drawing come with the nine-slice unit, and until then
// an enabled sprite draws its frame stretched whole.
#pragma once

#include <cstdint>

class CNineSliceData {
 public:
  int32_t m_left = 0;
  int32_t m_top = 0;
  int32_t m_right = 0;
  int32_t m_bottom = 0;
  bool m_enabled = false;
  int32_t m_tileMode[5] = {};  // left, top, right, bottom edge, centre
  bool m_cacheDirty = true;

  // Reads the 40-byte settings block: left, top, right, bottom, enabled, five tile modes.
  void LoadFromBlock(const uint8_t* block);
};
