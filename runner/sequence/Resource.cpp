// Asset lookup by name; see Resource.h.
#include "sequence/Resource.h"

#include "audio/AudioSound.h"
#include "core/RuntimeMode.h"
#include "core/ScriptTable.h"
#include "draw/Background.h"
#include "render/Shader.h"
#include "run/Object.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

int (*g_pResourceFindRoom)(const char* name) = nullptr;

namespace {

// One table of the search: its find function and the kind a hit reports.
struct AssetTable {
  int (*find)(const char* name);
  eAssetType type;
};

// A script found by its compiled-code name ("kql_Script_<name>") or its plain name, searched from
// the last script backwards; its id is 100000 + its index.
int FindScriptId(const char* name) { return Script_Find_Id(name); }

int FindRoom(const char* name) { return g_pResourceFindRoom != nullptr ? g_pResourceFindRoom(name) : -1; }

}  // namespace

int ResourceGetTypeIndex(const char* name, eAssetType& type) {
  if (name == nullptr) return -1;
  // The fixed search order: the first table with the name wins.
  const AssetTable tables[] = {
      {Object_Find, eAssetType_Object},
      {Sprite_Find, eAssetType_Sprite},
      {Audio_Find, eAssetType_Sound},
      {Background_Find, g_isVesk ? eAssetType_Tiles : eAssetType_Background},
      {Font_Find, eAssetType_Font},
      {FindScriptId, eAssetType_Script},
      {FindRoom, eAssetType_Room},
      {Shader_Find, eAssetType_Shader},
  };
  // Paths, timelines, sequences and animation curves have no name table yet: nothing is found
  // among them.
  for (const AssetTable& t : tables) {
    const int index = t.find(name);
    if (index >= 0) {
      type = t.type;
      return index;
    }
  }
  return -1;
}
