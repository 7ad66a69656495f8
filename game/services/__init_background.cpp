// Script asset __init_background: the set-up script of the legacy background family, which has
// nothing to set up (the slots are made on first use).
#include "game/GameApi.h"

KQL_SCRIPT_VOID(kql_Script___init_background) {
}
