// GCContext: what the collector's thread records instead of touching main-thread state (string and
// array reference counts, the value-cell free list). The thread appends; the main thread applies the
// records after the thread has finished its batch. No lock: the two threads never use it at once.
#pragma once

#include <cstdint>

#include "core/PointerStack.h"
#include "core/ScriptObject.h"

struct RValue;
class RefDynamicArrayOfRValue;

// Cache-line aligned: the thread writes its counts all through a batch, and a main-thread global
// sharing a line with them would bounce between the cores.
struct alignas(64) GCContext {
  GCContext() = default;
  // Frees the lists' storage (the records themselves belong to whoever applies them).
  ~GCContext();
  GCContext(const GCContext&) = delete;
  GCContext& operator=(const GCContext&) = delete;

  PointerStack m_cells;  // value cells returned by the thread
  // Objects the thread released, by kind, for reuse by the main thread (structs, accessors,
  // script references and properties; arrays emptied by the thread).
  PointerStack m_objects[OBJECT_KIND_COUNT];
  RValue** m_pDecRefs = nullptr;  // cells whose string or array reference the main thread drops
  uint8_t* m_pDecRefFlags = nullptr;  // 1: the cell goes back to the cell pool afterwards
  int32_t m_maxDecRefs = 0;
  int32_t m_numDecRefs = 0;
  RefDynamicArrayOfRValue** m_pArrays = nullptr;  // arrays the main thread deletes
  int32_t m_maxArrays = 0;
  int32_t m_numArrays = 0;

  // Append to the decref list / the array list; both grow by doubling from 1.
  void AddRValToDecRef(RValue* cell, bool returnCell);
  void AddArrayToFree(RefDynamicArrayOfRValue* array);
};

// The collector's context. Never destroyed: the collector thread ends with the process and may
// still be using it while static destructors run.
extern GCContext& g_GCContext;
