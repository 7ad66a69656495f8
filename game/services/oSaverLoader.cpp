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
// "Game loaded", as when a save and a load are asked for in one step. A load reads the whole file
// before it applies anything. A file that does not read as a save at all is left in place and
// ignored (the game keeps the new player's values until the next save); in one that does, every
// good value is kept and each missing or bad one takes the new player's value, named in the
// console. Either file may hold a player's progress behind what could not be used, so before any
// save can replace it, it is copied aside (RefusedSave.cpp); while no copy could be written, the
// saves are held back rather than write over it.
#include <string>

#include "SaveFile.h"
#include "game/GameApi.h"

namespace savefile {

constexpr double kMax = kMaxCount;

const Key kRecordKeys[37] = {
    {"resolutionNumber", Kind::kNumber, 0, 0, 9},
    {"coins", Kind::kNumber, 0, 0, kMax},
    {"stars", Kind::kNumber, 0, 0, kMax},
    {"tolvicPalNo", Kind::kNumber, 1, 0, 15},
    {"tolvicMaxPals", Kind::kNumber, 1, 1, 15},
    {"equippedAttackNo", Kind::kNumber, 0, 0, 3},
    {"equippedDefenseNo", Kind::kNumber, 0, 0, 3},
    {"equippedSupportNo", Kind::kNumber, 0, 0, 3},
    {"unlockedAttacks", Kind::kNumber, 0, 0, 3},
    {"unlockedDefenses", Kind::kNumber, 0, 0, 3},
    {"unlockedSupport", Kind::kNumber, 0, 0, 3},
    {"attackLevels", Kind::kList, 8, 0, 8},
    {"defenseLevels", Kind::kList, 8, 0, 8},
    {"supportLevels", Kind::kList, 8, 0, 8},
    {"totalCoinsCollected", Kind::kNumber, 0, 0, kMax},
    {"totalStarsCollected", Kind::kNumber, 0, 0, kMax},
    {"totalAttackCollected", Kind::kNumber, 0, 0, kMax},
    {"totalDefenseCollected", Kind::kNumber, 0, 0, kMax},
    {"totalSupportCollected", Kind::kNumber, 0, 0, kMax},
    {"enemiesKilled", Kind::kNumber, 0, 0, kMax},
    {"totalPlays", Kind::kNumber, 0, 0, kMax},
    {"deathsByEnemy", Kind::kNumber, 0, 0, kMax},
    {"deathsByBarrier", Kind::kNumber, 0, 0, kMax},
    {"attackUsed", Kind::kNumber, 0, 0, kMax},
    {"defenseUsed", Kind::kNumber, 0, 0, kMax},
    {"supportUsed", Kind::kNumber, 0, 0, kMax},
    {"didIDieFromTheVoid", Kind::kFlag, 0, 0, 1},
    {"didIDieFromHPLoss", Kind::kFlag, 0, 0, 1},
    {"lastDeathType", Kind::kNumber, 0, 0, 2},
    {"lastUnlock", Kind::kNumber, -1, -1, 16},
    {"character", Kind::kNumber, 0, 0, 1},
    {"charactersUnlocked", Kind::kNumber, 0, 0, 1},
    {"attackEquipped", Kind::kList, 0, 0, kMax},
    {"defenseEquipped", Kind::kList, 0, 0, kMax},
    {"supportEquipped", Kind::kList, 0, 0, kMax},
    {"maxPowerCollected", Kind::kNumber, 0, 0, kMax},
    {"maxLevelAt", Kind::kNumber, 0, 0, kMax},
};

const Key kVolumeKeys[2] = {{"musicVolume", Kind::kNumber, 10, 0, 10}, {"sfxVolume", Kind::kNumber, 10, 0, 10}};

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
// Every value of a save lies three levels down: in the file's object, "ROOT", then a section. The
// file is read keeping no deeper value, so one nested deeper (as deep as it likes) becomes null,
// a value of the wrong kind, and the rest of the file still loads.
constexpr int kSaveDepth = 3;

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

// A refused save file is still waiting for its copy.
bool RefusedNotKept(const kql::Self& s) {
  return kql::Truth(s.call(fn::variable_instance_exists, s.get(id), "refusedNotKept")) &&
         kql::Truth(s.get(refusedNotKept));
}

// Encodes the file and hands it over; the result comes with the save's Save/Load event.
void Save(kql::Self& s) {
  s.set(shouldSave, kql::Bool(false));
  if (RefusedNotKept(s)) {
    if (savefile::KeepRefused(s, s.get(saveGameName)).empty()) {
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

// What a load applies: every value of the file that is good, and the new player's value in place
// of each one that is missing or bad, named in replaced ("" when none is).
struct Loaded {
  kql::Value fields[37];
  kql::Value volumes[2];
  std::string replaced;
};

void NameReplaced(Loaded* loaded, const std::string& what, const char* why) {
  if (!loaded->replaced.empty()) loaded->replaced += ", ";
  loaded->replaced += what + " (" + why + ")";
}

// The new player's value of key (of entry i, for a list).
kql::Value Fresh(const savefile::Key& key, int i = 0) {
  if (key.kind == Kind::kFlag) return kql::Bool(false);
  return kql::Real(i == 0 ? key.fresh : 0);
}

kql::Value FreshList(const savefile::Key& key) {
  return kql::ArrayOf({Fresh(key, 0), Fresh(key, 1), Fresh(key, 2), Fresh(key, 3)});
}

// The nested map under key of map m, when the entry is one.
bool NestedMap(const kql::Self& s, const kql::Value& m, const char* key, kql::Value* out) {
  if (!kql::Truth(s.call(fn::ds_map_is_map, m, key))) return false;
  *out = s.call(fn::ds_map_find_value, m, key);
  return true;
}

bool IsNumber(const kql::Self& s, const kql::Value& v) { return kql::Truth(s.call(fn::is_numeric, v)); }

// A number the key may hold: whole and within its range (so neither NaN nor an infinity).
bool InRange(const savefile::Key& key, double d) {
  return d >= key.lo && d <= key.hi && d == static_cast<double>(static_cast<long long>(d));
}

// The entry under key of map m holds a plain number. A JSON array or object in its place decodes
// to a nested list or map, whose handle is a number too: it must not be taken for one (the handle
// would name a container destroyed with the file's map).
bool NumberEntry(const kql::Self& s, const kql::Value& m, const char* key, kql::Value* out) {
  *out = s.call(fn::ds_map_find_value, m, key);
  return IsNumber(s, *out) && !kql::Truth(s.call(fn::ds_map_is_map, m, key)) &&
         !kql::Truth(s.call(fn::ds_map_is_list, m, key));
}

// A list text must decode to one entry, an array of four; an entry that is no number the key may
// hold takes the new player's value alone.
bool ReadList(const kql::Self& s, const savefile::Key& key, const kql::Value& text, kql::Value* out,
              Loaded* loaded) {
  if (!kql::Truth(s.call(fn::is_string, text))) return false;
  const kql::Value l = s.call(fn::ds_list_create);
  s.call(fn::ds_list_read, l, text);
  kql::Value array;
  bool ok = kql::Eq(kql::Num(s.call(fn::ds_list_size, l)), 1);
  if (ok) {
    array = s.call(fn::ds_list_find_value, l, 0);
    ok = kql::Truth(s.call(fn::is_array, array)) && kql::Eq(kql::Num(s.call(fn::array_length, array)), 4);
  }
  s.call(fn::ds_list_destroy, l);
  if (!ok) return false;
  kql::Value entries[4];
  for (int i = 0; i < 4; ++i) {
    entries[i] = *array[i];
    if (IsNumber(s, entries[i]) && InRange(key, kql::Num(entries[i]))) continue;
    NameReplaced(loaded, "\"" + std::string(key.name) + "\"[" + std::to_string(i) + "]",
                 IsNumber(s, entries[i]) ? "out of range" : "wrong kind");
    entries[i] = Fresh(key, i);
  }
  *out = kql::ArrayOf({entries[0], entries[1], entries[2], entries[3]});
  return true;
}

// The value of key in map m (has is false when the file lacks the map), or the new player's.
kql::Value ReadValue(const kql::Self& s, bool has, const kql::Value& m, const savefile::Key& key, Loaded* loaded) {
  const std::string named = "\"" + std::string(key.name) + "\"";
  if (!has || !kql::Truth(s.call(fn::ds_map_exists, m, key.name))) {
    if (has) NameReplaced(loaded, named, "missing");  // a missing map is named once, as the map
    return key.kind == Kind::kList ? FreshList(key) : Fresh(key);
  }
  kql::Value value;
  if (key.kind == Kind::kList) {
    if (ReadList(s, key, s.call(fn::ds_map_find_value, m, key.name), &value, loaded)) return value;
    NameReplaced(loaded, named, "wrong kind");
    return FreshList(key);
  }
  if (!NumberEntry(s, m, key.name, &value)) {
    NameReplaced(loaded, named, "wrong kind");
    return Fresh(key);
  }
  if (!InRange(key, kql::Num(value))) {
    NameReplaced(loaded, named, "out of range");
    return Fresh(key);
  }
  return value;
}

// The map under key of c, or has false and the map named as missing.
kql::Value Section(const kql::Self& s, const kql::Value& c, const char* key, bool* has, Loaded* loaded) {
  kql::Value m;
  *has = NestedMap(s, c, key, &m);
  if (!*has) NameReplaced(loaded, "\"" + std::string(key) + "\"", "missing");
  return m;
}

// Reads the decoded file r, keeping every good value (the hub indexes the skill arrays with the
// equipped numbers and the options screen its ten window sizes with resolutionNumber, every frame,
// so a value outside its range is as bad as one of the wrong kind). False when r is no save at all.
bool Read(const kql::Self& s, const kql::Value& r, Loaded* loaded) {
  kql::Value c;
  if (!kql::Truth(s.call(fn::ds_exists, r, kDsMap)) || !NestedMap(s, r, "ROOT", &c)) return false;
  bool hasRecord = false, hasVolumes = false;
  const kql::Value p = Section(s, c, "PERMANENTRECORD", &hasRecord, loaded);
  for (int i = 0; i < 37; ++i) {
    if (i >= 37 - savefile::kOptionalKeys && hasRecord && !kql::Truth(s.call(fn::ds_map_exists, p, kRecordKeys[i].name))) {
      loaded->fields[i] = kql::Real(0);  // written before these fields existed
      continue;
    }
    loaded->fields[i] = ReadValue(s, hasRecord, p, kRecordKeys[i], loaded);
  }
  const kql::Value sc = Section(s, c, "SOUNDCONTROL", &hasVolumes, loaded);
  for (int i = 0; i < 2; ++i) loaded->volumes[i] = ReadValue(s, hasVolumes, sc, savefile::kVolumeKeys[i], loaded);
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
    s.set(musicVolume, loaded.volumes[0]);
    s.set(sfxVolume, loaded.volumes[1]);
    s.call(fn::audio_group_set_gain, 1, kql::Num(s.get(musicVolume)) / 10, 1);
    s.call(fn::audio_group_set_gain, 2, kql::Num(s.get(sfxVolume)) / 10, 1);
  }
}

// Keeps the file as it was aside before a save replaces it; while no copy could be kept, the saves
// hold back. How the console line ends.
std::string KeepAside(kql::Self& s, const kql::Value& name) {
  const std::string kept = savefile::KeepRefused(s, name);
  s.set(refusedNotKept, kql::Bool(kept.empty()));
  return kept.empty() ? "; no copy could be kept, so the next saves will not write over it" : "; kept as " + kept;
}

// A file that reads as a save is applied, each bad value replaced by the new player's; one that
// does not is left, and the new player's values stand.
void Load(kql::Self& s) {
  const kql::Value name = s.get(saveGameName);
  if (kql::Truth(s.call(fn::file_exists, name))) {
    const kql::Value r = savefile::LoadJSON(s, name, kSaveDepth);
    Loaded loaded;
    const bool decoded = kql::Ge(kql::Num(r), 0);
    const bool ok = decoded && Read(s, r, &loaded);
    if (kql::Truth(s.call(fn::ds_exists, r, kDsMap))) s.call(fn::ds_map_destroy, r);
    if (ok) {
      Apply(s, loaded);
      if (loaded.replaced.empty()) {
        s.call(fn::show_debug_message, "Game loaded");
      } else {
        Log(s, "Game loaded with the new player's values for " + loaded.replaced + KeepAside(s, name));
      }
    } else {
      Log(s, std::string("Game not loaded: ") + kql::TextOf(name) + ": " +
                 (decoded ? "no \"ROOT\" map" : "not a save file") + KeepAside(s, name));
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
