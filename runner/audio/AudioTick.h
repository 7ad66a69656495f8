// The audio tick at a given time (microseconds of Timing_Time); Audio_Tick runs it at the current
// time. Tests drive fades and delayed stops through it.
#pragma once

#include <cstdint>

void Audio_TickAt(int64_t now);
