// The heap figures of the memory dump; see HeapFigures.h.
#include "core/HeapFigures.h"

#include <malloc.h>

#include "core/MemoryManager.h"

void Debug_QueryHeapMem(unsigned& used, unsigned long long& free) {
  struct mallinfo2 info = mallinfo2();
  unsigned long long inUse = info.uordblks;
  free = static_cast<unsigned long long>(bucketFreeSize() + GetRValueFreeSize());
  used = inUse > free ? static_cast<unsigned>(inUse - free) : 0u;
}
