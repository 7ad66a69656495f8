// Nine-slice settings; see NineSlice.h.
#include "sprite/NineSlice.h"

#include <cstring>

void CNineSliceData::LoadFromBlock(const uint8_t* block) {
  int32_t words[10];
  std::memcpy(words, block, sizeof words);
  m_left = words[0];
  m_top = words[1];
  m_right = words[2];
  m_bottom = words[3];
  m_enabled = words[4] != 0;
  std::memcpy(m_tileMode, words + 5, sizeof m_tileMode);
  m_cacheDirty = true;
}
