// The collector thread's deferred-release record; see GCContext.h.
#include "core/GCContext.h"

#include "core/MemoryManager.h"

namespace {
// The union's empty destructor never destroys context, so GCContext's destructor never runs at
// exit and the collector thread can keep using the context while static destructors run.
union ContextStorage {
  ContextStorage() : context() {}
  ~ContextStorage() {}
  GCContext context;
};
ContextStorage g_contextStorage;
}  // namespace

GCContext& g_GCContext = g_contextStorage.context;

GCContext::~GCContext() {
  MemoryManager::Free(m_pDecRefs);
  MemoryManager::Free(m_pDecRefFlags);
  MemoryManager::Free(m_pArrays);
  m_cells.Release();
  for (PointerStack& objects : m_objects) objects.Release();
}

void GCContext::AddRValToDecRef(RValue* cell, bool returnCell) {
  if (m_numDecRefs >= m_maxDecRefs) {
    // The capacity doubles from 1, giving capacities of 1, 2, 4 and 8; the fifth record, for
    // example, grows both lists from 4 to 8 entries.
    int32_t capacity = m_maxDecRefs == 0 ? 1 : m_maxDecRefs * 2;
    m_pDecRefs = static_cast<RValue**>(MemoryManager::ReAlloc(
        m_pDecRefs, sizeof(RValue*) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    // The flags grow to the same capacity as the cells, because flag i describes cell i.
    m_pDecRefFlags = static_cast<uint8_t*>(MemoryManager::ReAlloc(
        m_pDecRefFlags, static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    m_maxDecRefs = capacity;
  }
  m_pDecRefs[m_numDecRefs] = cell;
  m_pDecRefFlags[m_numDecRefs] = returnCell ? 1 : 0;
  ++m_numDecRefs;
}

void GCContext::AddArrayToFree(RefDynamicArrayOfRValue* array) {
  if (m_numArrays >= m_maxArrays) {
    // The array list doubles the same way as the decref list, but it keeps its own capacity.
    int32_t capacity = m_maxArrays == 0 ? 1 : m_maxArrays * 2;
    m_pArrays = static_cast<RefDynamicArrayOfRValue**>(
        MemoryManager::ReAlloc(m_pArrays, sizeof(RefDynamicArrayOfRValue*) * static_cast<size_t>(capacity),
                               __FILE__, __LINE__, false));
    m_maxArrays = capacity;
  }
  m_pArrays[m_numArrays++] = array;
}
