// The options exit prompt's cursor oOptionsExitPromptCursor: on leave (left) or stay (right).
#include "Hub.h"

KQL_EVENT_FN(kql_Object_oOptionsExitPromptCursor_Step_0) {
  kql::Self s(self, other);
  s.set(hub::x, kql::Truth(s.get(obj::oOptionsController, hub::exitPromptPosition)) ? 576 : 736);
}
