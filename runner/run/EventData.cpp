// The running event's data globals; see EventData.h.
#include "run/EventData.h"

int g_IAP_EventData = -1;
int64_t g_KQL_DeltaTime = 0;
int64_t g_KQL_LastTime = 0;
