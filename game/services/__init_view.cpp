// Script asset __init_view: the set-up script of the legacy view family, which has nothing to set
// up (the views live on the room's cameras).
#include "game/GameApi.h"

KQL_SCRIPT_VOID(kql_Script___init_view) {
}
