// Named numbers of the game's assets, generated from the data-file recipe's name lists
// (assets/AssetNames.h): game code writes obj::oWall, spr::sWallA, snd::sndCoin, rm::roomLevel,
// font::fntHud and shd::shdPaletteSwap where the data file's numbers are meant.
#pragma once

#include "assets/AssetNames.h"

#define KQL_ASSET_ENUM(name) name,
#define KQL_ASSET_ENUM_NUMBERED(name, number) name = number,

namespace obj {
enum : int { TOLVIC_OBJECTS(KQL_ASSET_ENUM) kCount };
}
namespace rm {
enum : int { TOLVIC_ROOMS(KQL_ASSET_ENUM) kCount };
}
namespace spr {
enum : int { TOLVIC_SPRITES(KQL_ASSET_ENUM_NUMBERED) };
}
namespace snd {
enum : int { TOLVIC_SOUNDS(KQL_ASSET_ENUM) kCount };
}
namespace font {
enum : int { TOLVIC_FONTS(KQL_ASSET_ENUM) kCount };
}
namespace shd {
enum : int { TOLVIC_SHADERS(KQL_ASSET_ENUM) kCount };
}

#undef KQL_ASSET_ENUM
#undef KQL_ASSET_ENUM_NUMBERED
