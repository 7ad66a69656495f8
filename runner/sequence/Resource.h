// Asset lookup by name over every asset table (objects, sprites, sounds, backgrounds, paths,
// fonts, timelines, scripts, rooms, shaders and the rest, in that order).
//
// Paths, timelines, sequences and animation curves join the search as their tables arrive.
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
// The rooms' lookup by name, set by the room layer above (rooms are found after scripts).
extern int (*g_pResourceFindRoom)(const char* name);

// The asset family's built-ins that exist so far: asset_get_index and asset_get_type.
void InitResourceFunctions();
