// DS_GCProxy; see DS_GCProxy.h.
#include "data/DS_GCProxy.h"

#include "core/GarbageCollector.h"
#include "data/DS_Common.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"

DS_GCProxy::DS_GCProxy(int kind, void* owner)
    : QZObjectBase(0, static_cast<int>(VALUE_UNSET)), m_containerKind(kind), m_pOwner(owner) {
  GC_RegisterNewObject(this);
  m_kind = OBJECT_KIND_CONTAINER;
  AddGlobalObject(this);
}

DS_GCProxy::~DS_GCProxy() = default;

void DS_GCProxy::Detach() {
  // With the kind set to -1, any later Mark4GC takes the default branch and never reads the owner,
  // which may be freed after this.
  m_containerKind = -1;
  RemoveGlobalObject(this);
}

bool DS_GCProxy::Mark4GC(unsigned* bitmap, int bits) {
  // The owner's contents are walked only when the base marking returns true; on false this call
  // stops at once.
  if (!QZObjectBase::Mark4GC(bitmap, bits)) return false;
  switch (m_containerKind) {
    case DS_KIND_MAP:
      static_cast<CDS_Map*>(m_pOwner)->Mark4GC(bitmap, bits);
      break;
    case DS_KIND_LIST:
      static_cast<CDS_List*>(m_pOwner)->Mark4GC(bitmap, bits);
      break;
    case DS_KIND_STACK:
      static_cast<CDS_Stack*>(m_pOwner)->Mark4GC(bitmap, bits);
      break;
    case DS_KIND_QUEUE:
      static_cast<CDS_Queue*>(m_pOwner)->Mark4GC(bitmap, bits);
      break;
    case DS_KIND_GRID:
      static_cast<CDS_Grid*>(m_pOwner)->Mark4GC(bitmap, bits);
      break;
    case DS_KIND_PRIORITY:
      static_cast<CDS_Priority*>(m_pOwner)->Mark4GC(bitmap, bits);
      break;
    default:
      // Detached (-1): the owner may be gone; the proxy marks only itself.
      break;
  }
  return true;
}

// Free also gives back the collector slot; ThreadFree frees the variables through the given
// context and skips GC_ReleaseSlot.
void DS_GCProxy::Free(bool keepMap) {
  FreeVars(this, keepMap, nullptr);
  GC_ReleaseSlot(this);
  delete this;
}

void DS_GCProxy::ThreadFree(bool keepMap, GCContext* context) {
  FreeVars(this, keepMap, context);
  delete this;
}

void DS_MarkValues(RValue* items, int count) {
  for (int i = 0; i < count; i++) AddGCRefRValue(&items[i]);
}

// Each slot is handed to the collector as a root of the given generation.
void DS_AddValueRoots(RValue* items, int count, CGCGeneration* generation) {
  for (int i = 0; i < count; i++) RVALUE_GC_ADDROOT(&items[i], generation);
}

void DS_MarkValueChildren(RValue* items, int count, unsigned* bitmap, int bits) {
  for (int i = 0; i < count; i++) RVALUE_GC_THISONLY(&items[i], bitmap, bits);
}
