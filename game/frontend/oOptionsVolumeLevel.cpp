// The volume bar oOptionsVolumeLevel, parent of the music and effects bars: ten segments.
#include "LevelBar.h"

KQL_EVENT_FN(kql_Object_oOptionsVolumeLevel_Create_0) { levelbar::Create(kql::Self(self, other), 10); }
KQL_EVENT_FN(kql_Object_oOptionsVolumeLevel_Draw_0) { levelbar::Draw(kql::Self(self, other)); }
