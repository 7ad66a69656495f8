// The really-prompt's cursor oOptionsReallyPromptCursor: on yes (left) or no (right).
#include "Hub.h"

namespace {
const kql::Var reallyPromptPosition("reallyPromptPosition");
}  // namespace

KQL_EVENT_FN(kql_Object_oOptionsReallyPromptCursor_Step_0) {
  kql::Self s(self, other);
  s.set(hub::x, kql::Truth(s.get(obj::oOptionsController, reallyPromptPosition)) ? 576 : 736);
}
