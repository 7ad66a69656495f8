// The global object container and the engine's entry points into it; see GCObjectContainer.h.
#include "core/GCObjectContainer.h"

#include "core/CallBridge.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/RValue.h"
#include "core/VariableNames.h"

GCObjectContainer::GCObjectContainer()
    : QZObjectBase(g_nInstanceVariables, VALUE_UNSET), m_pObjects(new CHashMap<QZObjectBase*, QZObjectBase*, 3>()) {
  m_kind = OBJECT_KIND_CONTAINER;
  GC_RegisterNewObject(this);
}

GCObjectContainer::~GCObjectContainer() {
  delete m_pObjects;
  m_pObjects = nullptr;
}

bool GCObjectContainer::Mark4GC(unsigned* bitmap, int bits) {
  if (!QZObjectBase::Mark4GC(bitmap, bits)) return false;
  for (int32_t i = 0; i < m_pObjects->m_numBuckets; ++i)
    if (m_pObjects->m_pBuckets[i].hash != 0) AddGCRefObj(m_pObjects->m_pBuckets[i].v, false);
  return true;
}

void GCObjectContainer::Free(bool keepMap) {
  PreFree();
  FreeVars(this, keepMap, nullptr);
  delete this;
}

void GCObjectContainer::ThreadFree(bool keepMap, GCContext* context) {
  FreeVars(this, keepMap, context);
  delete this;
}

void GCObjectContainer::AddObject(QZObjectBase* obj) {
  if (obj == nullptr) return;
  m_pObjects->Insert(obj, obj);
  DeterminePotentialRoot(this, obj);
}

void GCObjectContainer::RemoveObject(QZObjectBase* obj) {
  if (!m_pObjects->Remove(obj)) return;
  // Shrinks only after a removal that actually took an entry out; for example, with 64 buckets,
  // dropping to 15 used entries (below 64 / 4 = 16) shrinks the set.
  if (m_pObjects->m_numUsed < m_pObjects->m_numBuckets / 4) m_pObjects->Shrink();
}

void AddGlobalObject(QZObjectBase* obj) {
  if (g_pGCObjectContainer != nullptr) g_pGCObjectContainer->AddObject(obj);
}

void RemoveGlobalObject(QZObjectBase* obj) {
  if (g_pGCObjectContainer != nullptr) g_pGCObjectContainer->RemoveObject(obj);
}

void DropGlobalObjects() {
  // The container itself is not freed here; it only stops being reachable through the global
  // pointer, so AddGlobalObject and RemoveGlobalObject do nothing from now on.
  g_pGCObjectContainer = nullptr;
  CallBridge_ResetStatics();
  // The generation counter skips 0 when it wraps, so 0 is never reached again after the first
  // drop.
  if (++g_globalObjectsGeneration == 0) g_globalObjectsGeneration = 1;
}

void CreateGCObjectContainer() {
  if (g_pGlobal == nullptr || g_pGCObjectContainer != nullptr) return;
  GCObjectContainer* container = new GCObjectContainer();
  g_pGCObjectContainer = container;
  g_pGlobal->Add("ObjectContainer", container, 0);
  if (g_fGarbageCollection) {
    // The global object becomes a root of the last generation, and through its "ObjectContainer"
    // variable it keeps the container marked.
    g_GCGens[GC_NUM_GENERATIONS - 1].AddRoot(g_pGlobal);
    StartGCThread();
  }
}
