// The tile sets of the rooms' tile maps (background assets).
#include "Images.h"
#include "Recipe.h"

namespace game_assets {

void AddTilesets(ImageSet& set) {
  // The play room's border tiles: 32-pixel tiles, tile 0 never drawn, tile 1 the border. The sprite of the
  // same picture (sBorderTiles) is its source.
  const ImageSet::Sprite& source = set.sprites.at(static_cast<size_t>(SpriteIndex("sBorderTiles")));
  ImageSet::Tileset tiles;
  datafile::BackgroundEntry& e = tiles.entry;
  e.name = "tsBorder";
  e.transparent = true;
  e.tileWidth = 32;
  e.tileHeight = 32;
  e.tileColumns = 2;
  e.framesPerTile = 1;
  e.tileCount = 2;
  e.tileIds = {0, 1};
  tiles.image = source.firstImage;
  set.tilesets.push_back(std::move(tiles));
}

}  // namespace game_assets
