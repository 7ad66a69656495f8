// Asset lookup by name; see Resource.h.
#include "assets/Resource.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "audio/AudioSound.h"
#include "core/RuntimeMode.h"
#include "core/ScriptTable.h"
#include "draw/Background.h"
#include "motion/Path.h"
#include "room/Room.h"
#include "run/Object.h"
#include "render/Shader.h"
#include "sequence/AnimCurve.h"
#include "sequence/SequenceManager.h"
#include "assets/TimeLine.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

namespace {

// Stored script names may start with this prefix. ScriptKey strips it, so "kql_Script_move" is
// also found as "move".
constexpr char kScriptPrefix[] = "kql_Script_";
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;

// ---- The tables, in search order ----

const char* ObjectName(int i) {
  const CObjectKQ* object = Object_Data(i);
  return object != nullptr ? object->m_pName : nullptr;
}
// Objects live in a hash, so the table count is its capacity, and slots without an object give a
// null name.
int ObjectCount() { return g_ObjectHash.m_capacity; }
const char* SpriteName(int i) { return Sprite_Exists(i) ? Sprite_Name(i) : nullptr; }
const char* SoundName(int i) { return Audio_Name(i); }
const char* BackgroundName(int i) { return Background_Exists(i) ? Background_Name(i) : nullptr; }
const char* PathName(int i) { return Path_Exists(i) ? Path_Name(i) : nullptr; }
const char* FontName(int i) { return Font_Exists(i) ? Font_Name(i) : nullptr; }
const char* TimeLineName(int i) { return TimeLine_Exists(i) ? TimeLine_Name(i) : nullptr; }
const char* ScriptName(int i) { return Script_Data(i) != nullptr ? Script_Main_names[i] : nullptr; }
int ScriptCount() { return Script_Main_number; }
int RoomCount() { return Room_Number(); }
const char* RoomName(int i) { return Room_Exists(i) ? Room_Name(i) : nullptr; }
const char* ShaderName(int i) { return ShaderExists(i) ? Shader_Name(i) : nullptr; }
int ShaderCount() { return g_ShaderTotal; }
int SequenceCount() { return g_SequenceManager.m_sequenceTableLength; }
int AnimCurveCount() { return g_AnimCurveManager.m_tableLength; }

// One asset table for the search: how many slots it has, the name in a slot (null when empty), the
// kind it reports and the scan direction.
struct Table {
  int (*count)();
  const char* (*name)(int index);
  eAssetType type;   // tile sets stand for backgrounds on newer data files
  bool lastFirst;    // the last asset of a name wins (sounds, scripts)
};

// Order decides clashes: a name present in two tables resolves to the earlier one. An object and a
// sprite both named "a" give the object.
const Table kTables[] = {
    {ObjectCount, ObjectName, eAssetType_Object, false},
    {Sprite_Number, SpriteName, eAssetType_Sprite, false},
    {Audio_Number, SoundName, eAssetType_Sound, true},
    {Background_Number, BackgroundName, eAssetType_Background, false},
    {Path_Number, PathName, eAssetType_Path, false},
    {Font_Number, FontName, eAssetType_Font, false},
    {TimeLine_Number, TimeLineName, eAssetType_Timeline, false},
    {ScriptCount, ScriptName, eAssetType_Script, true},
    {RoomCount, RoomName, eAssetType_Room, false},
    {ShaderCount, ShaderName, eAssetType_Shader, false},
    {SequenceCount, Sequence_Name, eAssetType_Sequence, false},
    {AnimCurveCount, AnimCurve_Name, eAssetType_AnimCurve, false},
};
constexpr size_t kTableCount = sizeof kTables / sizeof kTables[0];

eAssetType ReportedType(const Table& t) {
  // Background entries are reported as tiles when g_isVesk is set, so name lookups return that
  // kind for them.
  return t.type == eAssetType_Background && g_isVesk ? eAssetType_Tiles : t.type;
}

// A script is found by its stored name or by that name without the compiled-code prefix.
std::string_view ScriptKey(const char* stored) {
  return std::strncmp(stored, kScriptPrefix, kScriptPrefixLength) == 0 ? stored + kScriptPrefixLength : stored;
}

// ---- The hash ----

struct Found {
  int table;
  int index;
};

// This transparent hash, together with std::equal_to<>, lets find take a string_view without
// building a std::string.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Maps each name to its first hit. Keys are copies, so a hit can go stale when an asset is renamed
// or its slot emptied; StillNamed checks for that.
std::unordered_map<std::string, Found, NameHash, std::equal_to<>> g_byName;
int g_counts[kTableCount];
// Adding objects may leave the capacity-based ObjectCount unchanged, so the object number is
// compared separately to notice them.
int g_objectNumber = 0;  // objects are added within the table's capacity: their count is kept too
bool g_built = false;

bool CountsChanged() {
  if (g_ObjectNumber != g_objectNumber) return true;
  for (size_t t = 0; t < kTableCount; ++t)
    if (kTables[t].count() != g_counts[t]) return true;
  return false;
}

void Rebuild() {
  g_byName.clear();
  g_objectNumber = g_ObjectNumber;
  for (size_t t = 0; t < kTableCount; ++t) {
    const Table& table = kTables[t];
    const int n = table.count();
    g_counts[t] = n;
    for (int k = 0; k < n; ++k) {
      // For lastFirst tables the walk runs backwards, and try_emplace keeps the first insert, so
      // the highest index wins. Sounds named "s" at 2 and 5 map to 5.
      const int i = table.lastFirst ? n - 1 - k : k;
      const char* name = table.name(i);
      if (name == nullptr) continue;
      g_byName.try_emplace(name, Found{static_cast<int>(t), i});
      // Scripts are entered under both the stored name and the stripped key. For a name without
      // the prefix both keys are equal, and the second insert does nothing.
      if (table.type == eAssetType_Script) g_byName.try_emplace(std::string(ScriptKey(name)), Found{static_cast<int>(t), i});
    }
  }
  g_built = true;
}

// Whether the asset a hit names still bears the name.
bool StillNamed(const Found& f, std::string_view name) {
  const Table& table = kTables[f.table];
  const char* current = table.name(f.index);
  if (current == nullptr) return false;
  return name == current || (table.type == eAssetType_Script && name == ScriptKey(current));
}

// The search without the hash: every table in order.
bool Scan(const char* name, Found& found) {
  for (size_t t = 0; t < kTableCount; ++t) {
    const Table& table = kTables[t];
    const int n = table.count();
    for (int k = 0; k < n; ++k) {
      const int i = table.lastFirst ? n - 1 - k : k;
      // Scan uses the same table order and direction as Rebuild, so it finds the asset the hash
      // would hold.
      if (StillNamed(Found{static_cast<int>(t), i}, name)) {
        found = Found{static_cast<int>(t), i};
        return true;
      }
    }
  }
  return false;
}

bool Lookup(const char* name, Found& found) {
  // The hash is built on first use, and again whenever any table count or the object number has
  // moved.
  if (!g_built || CountsChanged()) Rebuild();
  auto it = g_byName.find(std::string_view(name));
  if (it != g_byName.end()) {
    // A hit is checked against the asset's present name, since a slot can be renamed or emptied
    // without any count changing.
    if (StillNamed(it->second, name)) {
      found = it->second;
      return true;
    }
    // The asset lost its name (deleted or replaced): another may bear it now.
    Rebuild();
    it = g_byName.find(std::string_view(name));
    if (it == g_byName.end()) return false;
    found = it->second;
    return true;
  }
  // Not hashed: confirmed by a scan, since an asset may have come into an existing slot.
  if (!Scan(name, found)) return false;
  Rebuild();
  return true;
}

}  // namespace

int ResourceGetTypeIndex(const char* name, eAssetType& type) {
  if (name == nullptr) return -1;
  Found found{};
  if (!Lookup(name, found)) return -1;
  const Table& table = kTables[found.table];
  type = ReportedType(table);
  // Scripts come back as ids offset by 100000, so script 4 is returned as 100004. The type is
  // written only on success.
  return table.type == eAssetType_Script ? 100000 + found.index : found.index;
}

const char* ResourceGetName(int index, eAssetType type) {
  switch (type) {
    case eAssetType_Object: return ObjectName(index);
    case eAssetType_Sprite: return SpriteName(index);
    case eAssetType_Room: return RoomName(index);
    case eAssetType_Background:
    case eAssetType_Tiles: return BackgroundName(index);
    case eAssetType_Path: return PathName(index);
    case eAssetType_Script: {
      // Either the index or the 100000-based id is accepted, so 4 and 100004 name the same script.
      const char* name = ScriptName(index >= 100000 ? index - 100000 : index);
      // ScriptKey's view points into the stored text, so this offset gives a null-terminated name
      // with the prefix skipped.
      return name != nullptr ? name + (ScriptKey(name).data() - name) : nullptr;
    }
    case eAssetType_Font: return FontName(index);
    case eAssetType_Timeline: return TimeLineName(index);
    case eAssetType_Shader: return ShaderName(index);
    case eAssetType_Sequence: return Sequence_Name(index);
    case eAssetType_AnimCurve: return AnimCurve_Name(index);
    default: return nullptr;  // sounds and unknown kinds
  }
}
