// Backgrounds: image assets that are not animated, also used as the tile sets of tile maps.
//
// So far the table holds only what rooms and layers read of a background (its size and tile-set
// fields) and is filled by Background_AddEmpty; the BGND chunk reader, textures and drawing arrive
// with the backgrounds unit. Main thread only.
#pragma once

#include <cstdint>

class CBackground {
 public:
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_tileWidth = 0;
  int32_t m_tileHeight = 0;
  int32_t m_tileXBorder = 0;
  int32_t m_tileYBorder = 0;
  int32_t m_tileColumns = 0;
  int32_t m_framesPerTile = 0;
  int32_t m_tileCount = 0;
  int64_t m_frameTime = 0;  // microseconds per animation frame
};

// Deletes every background and empties the table.
void Background_Init();
int Background_Number();
// Index in range and slot not empty.
bool Background_Exists(int index);
// The background, null for a bad index.
CBackground* Background_Data(int index);
// Appends an empty background and returns its index.
int Background_AddEmpty();
void FINALIZE_Background();
