// Creation code of the between-run hub: the scrolling menu background and the hub music.
#include "MenuBackground.h"

KQL_EVENT_FN(kql_Room_roomPrepare_Create) { StartMenuRoom(kql::Self(self, other)); }
