// The saver oSaverLoader: writes the save file ("tolvicsavegame.sav" in the save area) in the End
// Step of any step in which a save was asked for, and reads it once per launch, in the End Step of
// the splash room's first step. The file is the JSON text of a map "ROOT" holding the permanent
// record ("PERMANENTRECORD") and the two volume levels ("SOUNDCONTROL"), then one zero byte; the
// record's array fields travel as ds_list text of a one-entry list holding the array.
//
// A save is a player's progress, so neither direction may lose or poison it. A save encodes the
// file in the frame and hands it to the runner's asynchronous buffer save, whose writer replaces
// the file off the frame: a temporary file, flushed to the disk, renamed over the old save, so a
// crash or a full disk mid-write leaves the previous save whole, and saves asked for in quick
// succession are written in order (the latest stays). "Game saved!" waits for the save's Save/Load
// event: it is logged only for a file known written, and a failed write logs the failure instead.
// The ids of the saves still being written are kept in saveRequests; a load asked for while one is
// pending waits for its report, so it reads the file just saved and "Game saved!" comes before
// "Game loaded", as when a save and a load are asked for in one step. A load checks the whole file
// before it applies anything, and a file that does not have the expected shape is left in place
// and ignored (the game keeps the new player's values until the next save). Such a file may still
// hold all of a player's progress behind one bad value, so before any save can replace it, it is
// copied beside the save under the first free name "<save>.refused-N"; while no copy could be
// written, the saves are held back rather than write over it.
#include <string>
#include <string_view>

#include "SaveFile.h"
#include "game/GameApi.h"

namespace savefile {

const Key kRecordKeys[37] = {
    {"resolutionNumber", Kind::kNumber}, {"coins", Kind::kNumber}, {"stars", Kind::kNumber},
    {"tolvicPalNo", Kind::kNumber}, {"tolvicMaxPals", Kind::kNumber}, {"equippedAttackNo", Kind::kNumber},
    {"equippedDefenseNo", Kind::kNumber}, {"equippedSupportNo", Kind::kNumber}, {"unlockedAttacks", Kind::kNumber},
    {"unlockedDefenses", Kind::kNumber}, {"unlockedSupport", Kind::kNumber}, {"attackLevels", Kind::kList},
    {"defenseLevels", Kind::kList}, {"supportLevels", Kind::kList}, {"totalCoinsCollected", Kind::kNumber},
    {"totalStarsCollected", Kind::kNumber}, {"totalAttackCollected", Kind::kNumber},
    {"totalDefenseCollected", Kind::kNumber}, {"totalSupportCollected", Kind::kNumber},
    {"enemiesKilled", Kind::kNumber}, {"totalPlays", Kind::kNumber}, {"deathsByEnemy", Kind::kNumber},
    {"deathsByBarrier", Kind::kNumber}, {"attackUsed", Kind::kNumber}, {"defenseUsed", Kind::kNumber},
    {"supportUsed", Kind::kNumber}, {"didIDieFromTheVoid", Kind::kFlag}, {"didIDieFromHPLoss", Kind::kFlag},
    {"lastDeathType", Kind::kNumber}, {"lastUnlock", Kind::kNumber}, {"character", Kind::kNumber},
    {"charactersUnlocked", Kind::kNumber}, {"attackEquipped", Kind::kList}, {"defenseEquipped", Kind::kList},
    {"supportEquipped", Kind::kList}, {"maxPowerCollected", Kind::kNumber}, {"maxLevelAt", Kind::kNumber},
};

bool (*g_beforeRename)() = nullptr;

}  // namespace savefile

namespace {

using savefile::Kind;
using savefile::kRecordKeys;

const kql::Var shouldSave("shouldSave");
const kql::Var shouldLoad("shouldLoad");
const kql::Var saveGameName("saveGameName");
const kql::Var room("room");
const kql::Var musicVolume("musicVolume");
const kql::Var sfxVolume("sfxVolume");
const kql::Var resolutionNumber("resolutionNumber");
const kql::Var saveRequests("saveRequests");
const kql::Var async_load("async_load");
const kql::Var refusedNotKept("refusedNotKept");  // set only once a load has been refused
const kql::Var id("id");

constexpr int kDsMap = 1;  // ds_type_map

// One Var per record key, bound once like every other variable.
struct RecordVars {
  const kql::Var* vars[37];
  RecordVars() {
    for (int i = 0; i < 37; ++i) vars[i] = new kql::Var(kRecordKeys[i].name);
  }
};
const RecordVars g_record;

// ---- Saving ---------------------------------------------------------------------------------

// The record's fields into a new map under "PERMANENTRECORD" of c; the arrays as list text.
void AddRecord(kql::Self& s, const kql::Value& c) {
  for (kql::With w(s, obj::oPermanentRecord); w.next();) {
    const kql::Value l = s.call(fn::ds_list_create);
    const kql::Value m = s.call(fn::ds_map_create);
    s.call(fn::ds_map_add_map, c, "PERMANENTRECORD", m);
    for (int i = 0; i < 37; ++i) {
      const kql::Value field = s.get(*g_record.vars[i]);
      if (kRecordKeys[i].kind == Kind::kList) {
        s.call(fn::ds_list_set, l, 0, field);
        s.call(fn::ds_map_add, m, kRecordKeys[i].name, s.call(fn::ds_list_write, l));
      } else {
        s.call(fn::ds_map_add, m, kRecordKeys[i].name, field);
      }
    }
    s.call(fn::ds_list_destroy, l);
  }
}

void AddSoundControl(kql::Self& s, const kql::Value& c) {
  for (kql::With w(s, obj::oSoundControl); w.next();) {
    const kql::Value m = s.call(fn::ds_map_create);
    s.call(fn::ds_map_add_map, c, "SOUNDCONTROL", m);
    s.call(fn::ds_map_add, m, "musicVolume", s.get(musicVolume));
    s.call(fn::ds_map_add, m, "sfxVolume", s.get(sfxVolume));
  }
}

void Log(const kql::Self& s, const std::string& line) { s.call(fn::show_debug_message, line.c_str()); }

void LogNotSaved(const kql::Self& s) {
  Log(s, std::string("Game not saved: could not write ") + kql::TextOf(s.get(saveGameName)));
}

// Copies the refused save file to the first free "<name>.refused-N", so no earlier kept copy is
// replaced. The kept copy's name, or "" when it could not be written.
std::string KeepRefused(const kql::Self& s, const kql::Value& name) {
  const std::string base = std::string(kql::TextOf(name)) + ".refused-";
  for (int n = 1; n <= 999; ++n) {
    const std::string kept = base + std::to_string(n);
    if (kql::Truth(s.call(fn::file_exists, kept.c_str()))) continue;
    return kql::Eq(kql::Num(s.call(fn::file_copy, name, kept.c_str())), 0) ? kept : std::string();
  }
  return std::string();
}

// A refused save file is still waiting for its copy.
bool RefusedNotKept(const kql::Self& s) {
  return kql::Truth(s.call(fn::variable_instance_exists, s.get(id), "refusedNotKept")) &&
         kql::Truth(s.get(refusedNotKept));
}

// Encodes the file and hands it over; the result comes with the save's Save/Load event.
void Save(kql::Self& s) {
  s.set(shouldSave, kql::Bool(false));
  if (RefusedNotKept(s)) {
    if (KeepRefused(s, s.get(saveGameName)).empty()) {
      Log(s, std::string("Game not saved: the refused ") + kql::TextOf(s.get(saveGameName)) +
                 " could not be kept, so it is not written over");
      return;
    }
    s.set(refusedNotKept, kql::Bool(false));
  }
  const kql::Value c = s.call(fn::ds_map_create);
  AddRecord(s, c);
  AddSoundControl(s, c);
  const kql::Value r = s.call(fn::ds_map_create);
  s.call(fn::ds_map_add_map, r, "ROOT", c);
  const kql::Value text = s.call(fn::json_encode, r);
  s.call(fn::ds_map_destroy, r);
  const kql::Value request = s.script(kql_Script_SaveStringToFile, s.get(saveGameName), text);
  if (kql::Ge(kql::Num(request), 0)) {
    s.call(fn::ds_list_add, s.get(saveRequests), request);
  } else {
    LogNotSaved(s);
  }
}

// ---- Loading --------------------------------------------------------------------------------

// What a load would apply, read and checked in full before any of it is applied.
struct Loaded {
  kql::Value fields[37];
  kql::Value music, effects;
};

// The nested map under key of map m, when the entry is one.
bool NestedMap(const kql::Self& s, const kql::Value& m, const char* key, kql::Value* out) {
  if (!kql::Truth(s.call(fn::ds_map_is_map, m, key))) return false;
  *out = s.call(fn::ds_map_find_value, m, key);
  return true;
}

bool IsNumber(const kql::Self& s, const kql::Value& v) { return kql::Truth(s.call(fn::is_numeric, v)); }

// The entry under key of map m holds a plain number. A JSON array or object in its place decodes
// to a nested list or map, whose handle is a number too: it must not be taken for one (the handle
// would name a container destroyed with the file's map).
bool NumberEntry(const kql::Self& s, const kql::Value& m, const char* key, kql::Value* out) {
  *out = s.call(fn::ds_map_find_value, m, key);
  return IsNumber(s, *out) && !kql::Truth(s.call(fn::ds_map_is_map, m, key)) &&
         !kql::Truth(s.call(fn::ds_map_is_list, m, key));
}

// A list text must decode to one entry, an array of four numbers.
bool ReadList(const kql::Self& s, const kql::Value& text, kql::Value* out) {
  if (!kql::Truth(s.call(fn::is_string, text))) return false;
  const kql::Value l = s.call(fn::ds_list_create);
  s.call(fn::ds_list_read, l, text);
  bool ok = kql::Eq(kql::Num(s.call(fn::ds_list_size, l)), 1);
  if (ok) {
    *out = s.call(fn::ds_list_find_value, l, 0);
    ok = kql::Truth(s.call(fn::is_array, *out)) && kql::Eq(kql::Num(s.call(fn::array_length, *out)), 4);
    for (int i = 0; ok && i < 4; ++i) ok = IsNumber(s, *(*out)[i]);
  }
  s.call(fn::ds_list_destroy, l);
  return ok;
}

// Reads and checks the decoded file r; the problem is named in *problem when it fails.
bool Check(const kql::Self& s, const kql::Value& r, Loaded* loaded, std::string* problem) {
  kql::Value c, p, sc;
  if (!kql::Truth(s.call(fn::ds_exists, r, kDsMap)) || !NestedMap(s, r, "ROOT", &c)) {
    *problem = "no \"ROOT\" map";
    return false;
  }
  if (!NestedMap(s, c, "PERMANENTRECORD", &p) || !NestedMap(s, c, "SOUNDCONTROL", &sc)) {
    *problem = "no \"PERMANENTRECORD\" or \"SOUNDCONTROL\" map";
    return false;
  }
  for (int i = 0; i < 37; ++i) {
    const char* key = kRecordKeys[i].name;
    if (i >= 37 - savefile::kOptionalKeys && !kql::Truth(s.call(fn::ds_map_exists, p, key))) {
      loaded->fields[i] = kql::Real(0);  // written before these fields existed
      continue;
    }
    const bool ok = kRecordKeys[i].kind == Kind::kList
                        ? ReadList(s, s.call(fn::ds_map_find_value, p, key), &loaded->fields[i])
                        : NumberEntry(s, p, key, &loaded->fields[i]);
    if (!ok) {
      *problem = std::string("bad or missing \"") + key + "\"";
      return false;
    }
  }
  if (!NumberEntry(s, sc, "musicVolume", &loaded->music) || !NumberEntry(s, sc, "sfxVolume", &loaded->effects)) {
    *problem = "bad or missing volume";
    return false;
  }
  loaded->music = s.call(fn::clamp, loaded->music, 0, 10);
  loaded->effects = s.call(fn::clamp, loaded->effects, 0, 10);
  // The hub indexes the skill arrays with the equipped numbers and the options screen its ten
  // window sizes with resolutionNumber, every frame: a hand-edited number is brought into range.
  for (int i = 0; i < 37; ++i) {
    const std::string_view key = kRecordKeys[i].name;
    if (key == "resolutionNumber") loaded->fields[i] = s.call(fn::clamp, loaded->fields[i], 0, 9);
    if (key.starts_with("equipped")) loaded->fields[i] = s.call(fn::clamp, loaded->fields[i], 0, 3);
  }
  return true;
}

// The saved resolution first, applied at once; then every other field; then the volumes and the
// group gains.
void Apply(kql::Self& s, const Loaded& loaded) {
  for (kql::With w(s, obj::oPermanentRecord); w.next();) {
    s.set(resolutionNumber, loaded.fields[0]);
    s.script(kql_Script_ChangeResolution, s.get(resolutionNumber));
    for (int i = 1; i < 37; ++i) s.set(*g_record.vars[i], loaded.fields[i]);
  }
  for (kql::With w(s, obj::oSoundControl); w.next();) {
    s.set(musicVolume, loaded.music);
    s.set(sfxVolume, loaded.effects);
    s.call(fn::audio_group_set_gain, 1, kql::Num(s.get(musicVolume)) / 10, 1);
    s.call(fn::audio_group_set_gain, 2, kql::Num(s.get(sfxVolume)) / 10, 1);
  }
}

void Load(kql::Self& s) {
  const kql::Value name = s.get(saveGameName);
  if (kql::Truth(s.call(fn::file_exists, name))) {
    const kql::Value r = s.script(kql_Script_LoadJSONFromFile, name);
    Loaded loaded;
    std::string problem = "not a save file";
    const bool ok = kql::Ge(kql::Num(r), 0) && Check(s, r, &loaded, &problem);
    if (kql::Truth(s.call(fn::ds_exists, r, kDsMap))) s.call(fn::ds_map_destroy, r);
    if (ok) {
      Apply(s, loaded);
      s.call(fn::show_debug_message, "Game loaded");
    } else {
      const std::string kept = KeepRefused(s, name);
      s.set(refusedNotKept, kql::Bool(kept.empty()));
      Log(s, std::string("Game not loaded: ") + kql::TextOf(name) + ": " + problem +
                 (kept.empty() ? "; no copy could be kept, so the next saves will not write over it"
                               : "; kept as " + kept));
    }
  }
  s.set(shouldLoad, kql::Bool(false));
}

}  // namespace

KQL_EVENT_FN(kql_Object_oSaverLoader_Create_0) {
  kql::Self s(self, other);
  s.set(shouldSave, kql::Bool(false));
  s.set(shouldLoad, kql::Bool(false));
  s.set(saveGameName, "tolvicsavegame.sav");
  s.set(saveRequests, s.call(fn::ds_list_create));
}

// The splash room asks for the load, the game-over room for a save.
KQL_EVENT_FN(kql_Object_oSaverLoader_Other_4) {
  kql::Self s(self, other);
  const double here = kql::Num(s.builtin(room));
  if (kql::Eq(here, rm::roomSplashScreen)) s.set(shouldLoad, kql::Bool(true));
  if (kql::Eq(here, rm::roomGameOver)) s.set(shouldSave, kql::Bool(true));
}

// The save first, then the load, once no save is being written.
KQL_EVENT_FN(kql_Object_oSaverLoader_Step_2) {
  kql::Self s(self, other);
  if (kql::Truth(s.get(shouldSave))) Save(s);
  const bool savePending = kql::Num(s.call(fn::ds_list_size, s.get(saveRequests))) > 0;
  if (kql::Truth(s.get(shouldLoad)) && !savePending) Load(s);
}

// A Save/Load event: the result of one of the saver's saves, or another load (an audio group's),
// which carries no request of the saver's and is passed over.
KQL_EVENT_FN(kql_Object_oSaverLoader_Other_72) {
  kql::Self s(self, other);
  const kql::Value event = s.builtin(async_load);
  if (!kql::Truth(s.call(fn::ds_map_exists, event, "id"))) return;
  const kql::Value requests = s.get(saveRequests);
  const kql::Value at = s.call(fn::ds_list_find_index, requests, s.call(fn::ds_map_find_value, event, "id"));
  if (kql::Lt(kql::Num(at), 0)) return;
  s.call(fn::ds_list_delete, requests, at);
  if (kql::Eq(kql::Num(s.call(fn::ds_map_find_value, event, "status")), 1)) {
    s.call(fn::show_debug_message, "Game saved!");
  } else {
    LogNotSaved(s);
  }
}
