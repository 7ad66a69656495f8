// The game's images before they are packed: every sprite frame, font atlas and tile set as a
// canvas, with what the sprite, font and background records need to know about them.
#pragma once

#include <string>
#include <vector>

#include "Canvas.h"
#include "datafile/Backgrounds.h"
#include "datafile/Fonts.h"
#include "datafile/Sprites.h"

namespace game_assets {

struct ImageSet {
  std::vector<Canvas> images;  // packed in this order
  // How many screen pixels each stored pixel of an image covers, by image index (1 where absent):
  // full-screen pictures are stored small and drawn stretched by their page entries.
  std::vector<int> drawScales;

  struct Sprite {
    datafile::SpriteEntry entry;  // everything but the frame labels
    int firstImage = 0;           // its frames are images firstImage .. firstImage + frames - 1
    int frames = 0;
  };
  std::vector<Sprite> sprites;  // by sprite number

  struct Font {
    datafile::FontEntry entry;    // everything but the page entry label
    int image = 0;                // its atlas
  };
  std::vector<Font> fonts;        // by font number

  struct Tileset {
    datafile::BackgroundEntry entry;
    int image = 0;
  };
  std::vector<Tileset> tilesets;  // by background number
};

// Draws every sprite frame (Sprites.cpp), rasterises every font (Fonts.cpp) and adds the tile sets.
void AddSprites(ImageSet& set);
void AddFonts(ImageSet& set);
void AddTilesets(ImageSet& set);

}  // namespace game_assets
