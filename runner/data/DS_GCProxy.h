// DS_GCProxy: the collector's view of a ds container.
//
// Containers are plain runner objects, yet they hold arrays, structs and accessors the collector
// must see as reachable. The first time a container stores such a value it makes a proxy: a
// script object (kind 7) registered as a global object, so every collection reaches it as a root,
// and whose Mark4GC marks everything its owner holds. Copies into the container are made with the
// proxy on top of the collector's context stack, so the write barrier records the proxy as the
// holder. A container never deletes its proxy: Clear and destruction detach it (kind -1, no longer
// global) and the collector frees it, possibly on its own thread, without touching the owner.
#pragma once

#include "core/ScriptObject.h"

class CGCGeneration;

class DS_GCProxy : public QZObjectBase {
 public:
  // kind: the container kind (1 map ... 6 priority queue); owner: the container.
  DS_GCProxy(int kind, void* owner);
  ~DS_GCProxy() override;

  bool Mark4GC(unsigned* bitmap, int bits) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;

  // kind = -1 and no longer a global object: from now on the proxy marks nothing.
  void Detach();

  int m_containerKind;  // -1 once detached
  void* m_pOwner;
};

// The collector's walks over a container's slots: Mark4GC, Add4GC and MarkOnlyChildren4GC of
// every container apply one of these to each run of slots they cover.
void DS_MarkValues(RValue* items, int count);
void DS_AddValueRoots(RValue* items, int count, CGCGeneration* generation);
void DS_MarkValueChildren(RValue* items, int count, unsigned* bitmap, int bits);

// Detaches *proxy when there is one and forgets it.
inline void DS_DetachProxy(DS_GCProxy*& proxy) {
  if (proxy != nullptr) {
    proxy->Detach();
    proxy = nullptr;
  }
}
