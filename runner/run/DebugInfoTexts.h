// The texts of the debug-info file (".qzdebug"): the instance-name table, which the debugger
// link's list of instance creation code names instances by, and the source text of each code
// entry, which source lines and single stepping of byte code read. Main thread.
#pragma once

#include <cstdint>

// The n-th name of the instance-name table, or null when the file, the table or that name is
// missing.
const char* GetDebugInstanceName(uint32_t n);
// The source text of a code entry, or null.
const char* GetDebugSource(int codeIndex);
