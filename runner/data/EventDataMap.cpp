// event_data's map; see EventDataMap.h.
#include "data/EventDataMap.h"

int g_Generic_EventData = -1;
