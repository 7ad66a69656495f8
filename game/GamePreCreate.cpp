// The generated pre-create event of every object: it only runs the parent's pre-create event.
#include "GameApi.h"

#define KQL_PRECREATE(o) \
  KQL_EVENT_FN(kql_Object_##o##_PreCreate_0) { kql::Self(self, other).inherited(); }
TOLVIC_OBJECTS(KQL_PRECREATE)
