// Finding any asset by name over every asset table (objects, sprites, sounds, backgrounds, paths,
// fonts, timelines, scripts, rooms, shaders, then sequences and animation curves), and an asset's
// name by kind and index.
//
// The search keeps a hash of every asset name, built from the tables in search order (so the first
// table holding a name wins) and rebuilt when a table has grown or a hit no longer names its asset;
// a name the hash lacks is confirmed by a scan, so assets that appear without growing a table are
// still found. Main thread only.
#pragma once

// Asset kinds as asset_get_type reports them.
enum eAssetType {
  eAssetType_None = -1,
  eAssetType_Object = 0,
  eAssetType_Sprite = 1,
  eAssetType_Sound = 2,
  eAssetType_Room = 3,
  eAssetType_Background = 4,
  eAssetType_Path = 5,
  eAssetType_Script = 6,
  eAssetType_Font = 7,
  eAssetType_Timeline = 8,
  eAssetType_Tiles = 9,
  eAssetType_Shader = 10,
  eAssetType_Sequence = 11,
  eAssetType_AnimCurve = 12,
};

// The index of the first asset with that exact name (a script gives its id, 100000 + index) and
// its kind; -1, with the kind left as it was, when no asset has the name.
int ResourceGetTypeIndex(const char* name, eAssetType& type);
// The name of the asset of that kind and index (a script by id or index, without its compiled-code
// prefix); null when there is none, and for sounds and unknown kinds.
const char* ResourceGetName(int index, eAssetType type);

// Registers asset_get_index and asset_get_type.
void InitAssetLookupFunctions();
