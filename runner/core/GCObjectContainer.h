// The global object container: one collected object, held by the global object in its variable
// "ObjectContainer", that keeps alive the objects the engine itself holds (instances in rooms,
// shared prototypes, static structs, the GC proxies of engine resources) although no script value
// refers to them. Engine code enters an object with AddGlobalObject and lets it go with
// RemoveGlobalObject (GarbageCollector.h); an object is never released while it is in the
// container.
//
// Main thread only.
#pragma once

#include "core/HashMap.h"
#include "core/ScriptObject.h"

class GCObjectContainer : public QZObjectBase {
 public:
  // The objects kept alive (key and value are the object).
  CHashMap<QZObjectBase*, QZObjectBase*, 3>* m_pObjects;

  // Kind OBJECT_KIND_CONTAINER, a slot count of the current number of instance variables (no slot
  // array), new variables unset; takes a collector slot and generation.
  GCObjectContainer();
  ~GCObjectContainer() override;
  // The base marking; when marked now, every object held is queued.
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;

  // Adding twice changes nothing; the store passes the write barrier with the container as holder.
  void AddObject(QZObjectBase* obj);
  // Removes the object; the set shrinks (never below 8 buckets) when under a quarter full.
  void RemoveObject(QZObjectBase* obj);
};

// Data-file load, while new objects are born into the oldest generation and after g_pGlobal was
// made: makes the container, stores it in the global object's "ObjectContainer", makes the global
// object a root of generation 4 and starts the collector thread (when collection is on). Nothing
// without a global object or when the container exists.
void CreateGCObjectContainer();
