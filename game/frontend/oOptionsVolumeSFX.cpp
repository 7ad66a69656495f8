// The sound-effect volume bar oOptionsVolumeSFX: starts at oSoundControl's sfxVolume; the options controller
// and the erasing of the save keep it up to date.
#include "LevelBar.h"

namespace {
const kql::Var sfxVolume("sfxVolume");
}  // namespace

KQL_EVENT_FN(kql_Object_oOptionsVolumeSFX_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(hub::currentLevel, s.get(obj::oSoundControl, sfxVolume));
}
