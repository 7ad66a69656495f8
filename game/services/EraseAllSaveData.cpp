// Script asset EraseAllSaveData: gives the record (all but the character, its unlock and the two
// best-run values) and the two volumes a new player's values, clears the store's achievements, and
// asks for a save. The window keeps its size and the groups their gains until the next launch loads
// the erased values.
#include "game/GameApi.h"
#include "PermanentRecord.h"

namespace {

const kql::Var musicVolume("musicVolume");
const kql::Var sfxVolume("sfxVolume");
const kql::Var currentLevel("currentLevel");
const kql::Var shouldSave("shouldSave");

}  // namespace

KQL_SCRIPT_VOID(kql_Script_EraseAllSaveData) {
  kql::Self s(self, other);
  s.script(kql_Script_ResetSteam);
  for (kql::With w(s, obj::oPermanentRecord); w.next();) {
    permanent_record::ResetProgress(s);
  }
  for (kql::With w(s, obj::oSoundControl); w.next();) {
    s.set(musicVolume, 10);
    s.set(sfxVolume, 10);
  }
  // Writes through an object number reach every instance and do nothing when there is none.
  s.set(obj::oOptionsVolumeMusic, currentLevel, kql::Real(10));
  s.set(obj::oOptionsVolumeSFX, currentLevel, kql::Real(10));
  s.set(obj::oSaverLoader, shouldSave, kql::Bool(true));
}
