// Containers keep the arrays and structs they hold alive through collections (their collector
// proxy), and let them go once they no longer hold them.
#include <gtest/gtest.h>

#include "core/GCTestUtil.h"
#include "data/DS_GCProxy.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"

namespace {

using gctest::CollectNow;
using gctest::CollectorTest;
using gctest::IsLive;
using gctest::NewStruct;
using gctest::ObjectValue;

// Whether the collector's slot table still holds obj at the slot it had; unlike reading the
// object, this is safe after the object was released.
bool SlotHolds(int slot, const void* obj) {
  return slot >= 0 && slot < g_slotObjects.m_capacity && g_slotObjects.m_pItems[slot] == obj;
}

// A new array of two elements, the first the given text, held only by the returned value.
RValue NewArrayValue(const char* text) {
  RValue v;
  v.pRefArray = ARRAY_RefAlloc();
  v.flags = 0;
  v.kind = VALUE_ARRAY;
  v.pRefArray->Resize(2);
  QZCreateString(&v.pRefArray->m_pArray[0], text);
  return v;
}

TEST_F(CollectorTest, ArrayStoredOnlyInAListSurvivesCollections) {
  CDS_List* list = new CDS_List();
  RValue v = NewArrayValue("kept");
  RefDynamicArrayOfRValue* array = v.pRefArray;
  list->Add(&v);
  FREE_RValue(&v);
  ASSERT_NE(list->m_pProxy, nullptr);
  DS_GCProxy* proxy = list->m_pProxy;
  int arraySlot = array->m_slot;
  int proxySlot = proxy->m_slot;

  CollectNow(0);
  CollectNow(4);
  CollectNow(4);
  ASSERT_TRUE(IsLive(array));
  ASSERT_EQ(RValue_Kind(list->GetValue(0)), VALUE_ARRAY);
  EXPECT_STREQ(RValue_GetText(&list->GetValue(0)->pRefArray->m_pArray[0]), "kept");

  list->Clear();
  EXPECT_EQ(list->m_pProxy, nullptr);
  CollectNow(4);
  EXPECT_FALSE(SlotHolds(arraySlot, array));
  EXPECT_FALSE(SlotHolds(proxySlot, proxy));
  delete list;
}

TEST_F(CollectorTest, StructKeysAndValuesOfAMapSurviveUntilTheMapGoes) {
  CDS_Map* map = new CDS_Map();
  QZObjectBase* key = NewStruct();
  QZObjectBase* value = NewStruct();
  RValue k = ObjectValue(key);
  RValue v = ObjectValue(value);
  map->Add(&k, &v);
  CollectNow(0);
  CollectNow(4);
  EXPECT_TRUE(IsLive(key));
  EXPECT_TRUE(IsLive(value));
  ASSERT_NE(map->Find(&k), nullptr);
  delete map;
  CollectNow(4);
  EXPECT_FALSE(IsLive(key));
  EXPECT_FALSE(IsLive(value));
}

}  // namespace
