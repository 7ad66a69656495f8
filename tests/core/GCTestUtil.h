// Helpers shared by the collector tests: a fixture that gives every test a global object with
// its container (as the data-file load does) and a clean collector state, and small builders for
// reachable and unreachable structs, arrays, weak references and function objects.
//
// Earlier tests of the same process may have left objects in the slot table that only C++ code
// still points at; the fixture enters them into the global container so that no collection run
// here frees them behind those tests' backs.
#pragma once

#include <gtest/gtest.h>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/GCObjectContainer.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/RValue.h"
#include "core/RuntimeMode.h"
#include "core/ScriptObject.h"
#include "core/Timing.h"

namespace gctest {

inline RValue ObjectValue(QZObjectBase* obj) {
  RValue v;
  v.pObj = obj;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}

inline QZObjectBase* NewStruct() {
  QZObjectBase* obj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  RValue v = ObjectValue(obj);
  JS_GenericObjectConstructor(v, nullptr, nullptr, 0, nullptr);
  return obj;
}

// holder.name = obj, through the write barrier.
inline void Store(QZObjectBase* holder, const char* name, QZObjectBase* obj) {
  RValue v = ObjectValue(obj);
  holder->Add(name, v, 0);
}

// holder.name = a new array of n reals whose first element is a string (the array's only holder).
inline RefDynamicArrayOfRValue* StoreNewArray(QZObjectBase* holder, const char* name, int n, const char* text) {
  RValue v;
  v.pRefArray = ARRAY_RefAlloc();
  v.flags = 0;
  v.kind = VALUE_ARRAY;
  RefDynamicArrayOfRValue* array = v.pRefArray;
  array->Resize(n);
  if (n > 0 && text != nullptr) QZCreateString(&array->m_pArray[0], text);
  holder->Add(name, v, 0);
  FREE_RValue(&v);
  return array;
}

// A weak reference to target, kept alive by holder.name.
inline CWeakRef* StoreWeakRef(QZObjectBase* holder, const char* name, QZObjectBase* target) {
  CWeakRef* weak = new CWeakRef();
  weak->SetReference(target);
  target->AddWeakReference(weak);
  Store(holder, name, weak);
  return weak;
}

// What the weak reference's "ref" property reads.
inline RValue ReadRef(CWeakRef* weak) {
  RValue out;
  out.v64 = 0;
  out.flags = 0;
  out.kind = VALUE_UNDEFINED;
  RValue index;
  index.v64 = ARRAY_INDEX_NO_INDEX;
  index.flags = 0;
  index.kind = VALUE_INT64;
  RValue* args[1] = {&index};
  WeakRef_prop_GetRef(weak, nullptr, out, 1, args);
  return out;
}

// True while obj still sits in its slot of the slot table (not released).
inline bool IsLive(const QZObjectBase* obj) {
  return obj->m_slot >= 0 && obj->m_slot < g_slotObjects.m_capacity && g_slotObjects.m_pItems[obj->m_slot] == obj;
}

// Runs one complete collection of generation g and lets the collector thread finish its batch.
inline void CollectNow(int g) {
  DoGenerationalGC(g);
  if (g_pGCThread != nullptr) {
    WaitForGCThread();
    ResetObjectGCList();
  }
}

class CollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedRunning = Run_Running;
    m_savedHeadless = g_bHeadless;
    Run_Running = true;
    g_bHeadless = false;
    g_fDoGC = true;
    g_fForceSingleGC = false;
    g_TargetMultithreadedGC = true;
    g_UseMultithreadedGC = true;
    g_GC_opt_targetframeexectime = 100;
    g_GCmaxpausetime = 1000;
    g_GCminprogressmul = 1.25f;
    g_GameTimer.SetFrameRate(60.0);

    // The data-file load: global object and container born into the oldest generation.
    if (g_pGlobal == nullptr) {
      int saved = g_NewObjGCgen;
      g_NewObjGCgen = GC_NUM_GENERATIONS - 1;
      g_pGlobal = QZObjectBase::Alloc(1, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
      CreateGCObjectContainer();
      g_NewObjGCgen = saved;
    }
    ASSERT_NE(g_pGCObjectContainer, nullptr);
    for (int s = 0; s < g_slotObjects.m_capacity; ++s) {
      QZObjectBase* obj = g_slotObjects.m_pItems[s];
      if (obj != nullptr && obj != g_pGlobal && obj != g_pGCObjectContainer) AddGlobalObject(obj);
    }
    CollectNow(4);
    g_GenToCollect = 0;

    m_root = NewStruct();
    AddGlobalObject(m_root);
  }

  void TearDown() override {
    if (g_pGCThread != nullptr) {
      WaitForGCThread();
      ResetObjectGCList();
    }
    RemoveGlobalObject(m_root);
    // What this test left unreachable goes now, so that the next set-up does not adopt it.
    CollectNow(4);
    Run_Running = m_savedRunning;
    g_bHeadless = m_savedHeadless;
    g_TargetMultithreadedGC = true;
    g_GC_opt_targetframeexectime = 100;
    g_GCmaxpausetime = 1000;
    g_GCminprogressmul = 1.25f;
  }

  QZObjectBase* m_root = nullptr;  // reachable through the global container

 private:
  bool m_savedRunning = false;
  bool m_savedHeadless = false;
};

}  // namespace gctest
