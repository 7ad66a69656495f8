// The heap figures of the memory dump: what the system allocator holds beside the runner's own
// free pools.
#pragma once

// used = the system allocator's bytes in use less the free bytes of the small-block pools and of the
// value cells (never below 0); free = those free bytes.
void Debug_QueryHeapMem(unsigned& used, unsigned long long& free);
