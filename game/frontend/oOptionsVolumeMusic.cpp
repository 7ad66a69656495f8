// The music volume bar oOptionsVolumeMusic: starts at oSoundControl's musicVolume; the options controller
// and the erasing of the save keep it up to date.
#include "LevelBar.h"

namespace {
const kql::Var musicVolume("musicVolume");
}  // namespace

KQL_EVENT_FN(kql_Object_oOptionsVolumeMusic_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(hub::currentLevel, s.get(obj::oSoundControl, musicVolume));
}
