// The hub exit prompt's cursor oPrepareExitPromptCursor: on quit (left) or stay (right).
#include "Hub.h"

KQL_EVENT_FN(kql_Object_oPrepareExitPromptCursor_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  s.set(x, kql::Truth(s.get(obj::oPrepareController, exitPromptPosition)) ? 576 : 736);
}
