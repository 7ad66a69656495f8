// The instance-name table of the debug-info file (".qzdebug"), for the debugger link's list of
// instance creation code. Main thread.
#pragma once

#include <cstdint>

// The n-th name of the table, or null when the file, the table or that name is missing.
const char* GetDebugInstanceName(uint32_t n);
