// The cosmetics screen's selector oCosmeticSelector: the hero's palette, among those unlocked.
#include "Selector.h"

namespace {

const kql::Var palNames("palNames");
// Indexed by the record's tolvicPalNo, 0 to 15.
const char* const kNames[16] = {"GREYSCALE", "DEFAULT",     "SNOWDAY",   "FIRED UP",    "FOREST",        "TEAMFIGHT",
                                "ORANGE CREME", "REGAL",    "OASIS",     "DANGER ZONE", "VAPORWAVE",     "GUILDPACT",
                                "MINTY FRESH",  "FOR THE TREES", "THE EVILVERSE", "SHINING GOLD"};
// The cap comes from the record's tolvicMaxPals, so only unlocked palettes can be reached; most,
// 0, is used only when there is no such field. With tolvicMaxPals at 3, stepping past 3 wraps to
// 0, and stepping below 0 wraps to 3.
const selector::Choice kPalette{hub::inCosmetics, hub::tolvicPalNo, &hub::tolvicMaxPals, 0, palNames, kNames, 16};

}  // namespace

KQL_EVENT_FN(kql_Object_oCosmeticSelector_Create_0) { selector::Create(kql::Self(self, other), kPalette); }
KQL_EVENT_FN(kql_Object_oCosmeticSelector_Step_0) { selector::Step(kql::Self(self, other), kPalette); }
KQL_EVENT_FN(kql_Object_oCosmeticSelector_Draw_0) { selector::Draw(kql::Self(self, other), kPalette); }
