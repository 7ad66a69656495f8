// Creation code of the options screen: the scrolling menu background and the hub music.
#include "MenuBackground.h"

KQL_EVENT_FN(kql_Room_roomOptions_Create) { StartMenuRoom(kql::Self(self, other)); }
