// The character screen's selector oCharacterSelector: the playable character, 0 or 1.
#include "Selector.h"

namespace {

const kql::Var charNames("charNames");
const char* const kNames[2] = {"TOLVIC", "ALICE"};
// With no max field the cap is most, 1, so stepping past ALICE cycles back to TOLVIC; count must
// match the length of kNames.
const selector::Choice kCharacter{hub::inCharacter, hub::character, nullptr, 1, charNames, kNames, 2};

}  // namespace

KQL_EVENT_FN(kql_Object_oCharacterSelector_Create_0) { selector::Create(kql::Self(self, other), kCharacter); }
// Steps the record's character only while inCharacter is set.
KQL_EVENT_FN(kql_Object_oCharacterSelector_Step_0) { selector::Step(kql::Self(self, other), kCharacter); }
KQL_EVENT_FN(kql_Object_oCharacterSelector_Draw_0) { selector::Draw(kql::Self(self, other), kCharacter); }
