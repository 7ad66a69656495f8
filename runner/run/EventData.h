// The state of the event being run that instance built-ins read: the map ids of the asynchronous,
// generic and in-app purchase event data (-1 outside such an event), and the time between the
// starts of the last two steps. Set by the step's stages. Main thread only.
#pragma once

#include <cstdint>

#include "data/AsyncRequest.h"  // g_HTTP_AsyncLoad: async_load
#include "data/EventDataMap.h"  // g_Generic_EventData: event_data

extern int g_IAP_EventData;       // iap_data
extern int64_t g_KQL_DeltaTime;   // delta_time, microseconds
extern int64_t g_KQL_LastTime;    // start of the last step, microseconds
