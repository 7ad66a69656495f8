// Instances: defaults, object assignment and change, relinking by depth, activation, copying and
// the id map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "core/VariableAccess.h"
#include "run/Step.h"
#include "support/CollisionFixture.h"
#include "support/InstanceFixture.h"

namespace {

using InstanceTest = InstanceFixture;

TEST_F(InstanceTest, NewInstanceDefaults) {
  int o = AddObject("o");
  Object_Data(o)->m_depth = 5;
  Link();
  CInstance* inst = Add(o, 10, 20);
  EXPECT_EQ(inst->i_gravitydir, 270.0f);
  EXPECT_EQ(inst->i_imagespeed, 1.0f);
  EXPECT_EQ(inst->i_imagescalex, 1.0f);
  EXPECT_EQ(inst->i_imagescaley, 1.0f);
  EXPECT_EQ(inst->i_imagealpha, 1.0f);
  EXPECT_EQ(inst->i_imageblend, 0xFFFFFFu);
  for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(inst->GetTimer(i), -1);
  EXPECT_EQ(inst->GetTimer(12), -1);
  EXPECT_EQ(inst->i_depth, 5.0f);
  EXPECT_EQ(inst->i_xstart, 10.0f);
  EXPECT_EQ(inst->i_yprevious, 20.0f);
  EXPECT_NE(inst->i_flags & INSTANCE_FLAG_VISIBLE, 0u);
  EXPECT_NE(inst->i_flags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
  EXPECT_EQ(inst->m_kind, OBJECT_KIND_INSTANCE);
  ASSERT_NE(inst->m_pPrototype, nullptr);
  EXPECT_STREQ(inst->m_pPrototype->ClassName(), "[[Instance]]");
  EXPECT_EQ(CInstance::ms_ID2Instance.Find(inst->i_id), inst);
  EXPECT_GT(inst->i_id, 99999);
  // Object index -1 is stored as 0 and names no object.
  CInstance* none = CInstance::Alloc(0, 0, 5, -1, true);
  EXPECT_EQ(none->i_objindex, 0);
  EXPECT_EQ(none->i_pObject, nullptr);
  delete none;
}

TEST_F(InstanceTest, ChangingObjectTwiceKeepsTheFirstOldObject) {
  int a = AddObject("a");
  int b = AddObject("b");
  int c = AddObject("c");
  Object_Data(c)->m_objFlags |= OBJECT_FLAG_SOLID;
  Link();
  CInstance* inst = Add(a);
  inst->ChangeObjectIndex(b);
  inst->ChangeObjectIndex(c);
  EXPECT_EQ(g_InstanceChangeArray.m_count, 1);
  EXPECT_EQ(inst->i_pPendingObject, Object_Data(a));
  EXPECT_NE(inst->i_flags & INSTANCE_FLAG_OBJECT_CHANGED, 0u);
  EXPECT_NE(inst->i_flags & INSTANCE_FLAG_SOLID, 0u);
  EXPECT_EQ(Object_Data(a)->m_Instances.m_Count, 1);  // still listed until relinked
  inst->RelinkObjectTypes();
  EXPECT_EQ(Object_Data(a)->m_Instances.m_Count, 0);
  EXPECT_EQ(Object_Data(b)->m_Instances.m_Count, 0);
  EXPECT_EQ(Object_Data(c)->m_Instances.m_Count, 1);
  EXPECT_EQ(inst->i_pPendingObject, nullptr);
}

TEST_F(InstanceTest, RelinkPlacesAnInstanceAfterEqualDepths) {
  int o = AddObject("o");
  Link();
  CInstance* a = Run_Room->AddInstance(0, 0, o, 10);
  CInstance* b = Run_Room->AddInstance(0, 0, o, 20);
  CInstance* c = Run_Room->AddInstance(0, 0, o, 0);
  EXPECT_EQ(Run_Room->m_Active.m_pFirst, c);
  c->i_depth = 10;
  c->RelinkObjectTypes();
  EXPECT_EQ(Run_Room->m_Active.m_pFirst, a);
  EXPECT_EQ(a->i_pNext, c);
  EXPECT_EQ(c->i_pNext, b);
  EXPECT_EQ(Run_Room->m_Active.m_Count, 3);
}

TEST_F(InstanceTest, ActivationRecordsChangesOnce) {
  int o = AddObject("o");
  Link();
  CInstance* inst = Add(o);
  inst->Deactivate();
  EXPECT_TRUE(inst->IsDeactivated());
  EXPECT_TRUE(g_ActiveListDirty);
  g_ActiveListDirty = g_DeactiveListDirty = false;
  inst->Deactivate();  // already deactivated: the list flags stay clear
  EXPECT_FALSE(g_ActiveListDirty);
  EXPECT_EQ(g_InstanceActivateDeactive.m_count, 1);
  Run_Room->UpdateActive();
  EXPECT_EQ(Run_Room->m_Deactive.m_Count, 1);
  EXPECT_NE(inst->i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST, 0u);
  inst->Activate();
  EXPECT_FALSE(inst->IsDeactivated());
  EXPECT_EQ(g_InstanceActivateDeactive.m_count, 1);
  Run_Room->UpdateActive();
  EXPECT_EQ(Run_Room->m_Active.m_Count, 1);
}

// A change of object and a deactivation in either order, each applied at once or later: while it
// is active the instance is listed once, under its old object until the change is applied and its
// new one after; while it is in the deactivated list it is in no object's lists; and once it is gone
// no list holds it.
TEST_F(InstanceTest, AChangeOfObjectAroundADeactivationListsTheInstanceOnceAndOnlyWhileActive) {
  int parent = AddObject("parent");
  int a = AddObject("a", parent);
  int b = AddObject("b", parent);
  Link();
  auto count = [](int object, const CInstance* inst) {
    int n = 0;
    for (SInstanceListNode* node = Object_Data(object)->m_InstancesRecursive.m_pFirst; node != nullptr;
         node = node->m_pNext)
      n += node->m_pInstance == inst;
    for (SInstanceListNode* node = Object_Data(object)->m_Instances.m_pFirst; node != nullptr; node = node->m_pNext)
      n += (node->m_pInstance == inst) * 10;
    return n;
  };
  // Steps: c change to b, d deactivate, a activate, p process the activations, r relink.
  const char* orders[] = {"cdprap", "cdparp", "cdrpap", "dpcrap", "dpcarp", "dpcapr", "cdpapr", "dcprap"};
  for (const char* order : orders) {
    SCOPED_TRACE(order);
    CInstance* inst = Add(a);
    for (const char* step = order; *step != '\0'; ++step) {
      switch (*step) {
        case 'c': inst->ChangeObjectIndex(b); break;
        case 'd': inst->Deactivate(); break;
        case 'a': inst->Activate(); break;
        case 'p': ProcessActivateDeactiveLists(); break;
        default: ChangeInstanceTypes(); break;
      }
      SCOPED_TRACE(std::string("after ") + *step);
      const bool listed = (inst->i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST) == 0;
      const int own = inst->ListedObject() == Object_Data(b) ? b : a;
      EXPECT_EQ(count(own, inst), listed ? 11 : 0);
      EXPECT_EQ(count(own == a ? b : a, inst), 0);
      EXPECT_EQ(count(parent, inst), listed ? 1 : 0);
    }
    EXPECT_EQ(inst->i_objindex, b);
    EXPECT_EQ(inst->i_pPendingObject, nullptr);
    delete inst;
    for (int object : {parent, a, b}) EXPECT_EQ(Object_Data(object)->m_InstancesRecursive.m_Count, 0);
  }
}

// An instance whose change of object is pending counts once, under its new object, before and
// after the change is applied: alone, copied (the copy is listed under the new object at once),
// activated in the same stage, or destroyed (then not at all).
TEST_F(InstanceTest, APendingChangeOfObjectCountsOnceUnderTheNewObject) {
  struct Path {
    const char* name;
    const char* before;  // what is done to the instance before the change (a activated, - nothing)
    const char* after;   // and after it (c copied, d destroyed, - nothing)
    int counted;         // instances of the new object
  };
  const Path cases[] = {{"alone", "-", "-", 1}, {"copied", "-", "c", 2}, {"activated", "a", "-", 1},
                        {"destroyed", "-", "d", 0}};
  const int a = AddObject("a");
  const int b = AddObject("b");
  Link();
  const double objectA = a, objectB = b;
  const auto call = CollisionFixture::Call;
  for (const Path& c : cases) {
    SCOPED_TRACE(c.name);
    CInstance* inst = Add(a);
    if (*c.before == 'a') {
      inst->Deactivate();
      UpdateActiveLists();
      inst->Activate();
    }
    call("instance_change", inst, {objectB, 0}, nullptr);
    if (*c.after == 'c') call("instance_copy", inst, {0}, nullptr);
    if (*c.after == 'd') call("instance_destroy", inst, {}, nullptr);
    for (const char* when : {"pending", "applied"}) {
      SCOPED_TRACE(when);
      EXPECT_EQ(call("instance_number", nullptr, {objectB}, nullptr), c.counted);
      EXPECT_EQ(call("instance_number", nullptr, {objectA}, nullptr), 0);
      EXPECT_EQ(call("instance_find", nullptr, {objectB, static_cast<double>(c.counted)}, nullptr), -4);
      UpdateActiveLists();
    }
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext)
      call("instance_destroy", i, {}, nullptr);
    Run_Room->RemoveMarked();
  }
}

// Membership is kept on the instances: an instance is listed once until it is removed or the
// array cleared, and a copy of a member is not one.
TEST_F(InstanceTest, ChangeArraysListEachInstanceOnceUntilRemovedOrCleared) {
  int o = AddObject("o");
  Link();
  CInstance* a = Add(o);
  CInstance* b = Add(o);
  SInstanceArray& pending = g_InstanceActivateDeactive;
  a->Deactivate();
  b->Deactivate();
  pending.AddUnique(a);
  ASSERT_EQ(pending.m_count, 2);
  EXPECT_EQ(pending.m_pItems[0], a);
  EXPECT_EQ(pending.m_pItems[1], b);
  CInstance* copy = CInstance::Alloc(0, 0, 1, o, false);
  copy->Assign(a, false);
  EXPECT_FALSE(pending.Contains(copy));
  pending.AddUnique(copy);
  EXPECT_EQ(pending.m_count, 3);
  EXPECT_TRUE(pending.Remove(copy));
  copy->i_id = -7;  // keep the id map's entry for `a`
  delete copy;
  EXPECT_TRUE(pending.Remove(a));
  EXPECT_FALSE(pending.Remove(a));
  ASSERT_EQ(pending.m_count, 1);
  EXPECT_EQ(pending.m_pItems[0], b);
  pending.Clear();
  EXPECT_FALSE(pending.Contains(b));
  pending.AddUnique(b);
  pending.AddUnique(a);
  EXPECT_EQ(pending.m_count, 2);
}

TEST_F(InstanceTest, AssignCopiesStateAndVariables) {
  int o = AddObject("o");
  Link();
  CInstance* from = Add(o, 3, 4);
  from->SetTimer(2, 9);
  from->SetSpeed(2);
  RValue v = RealValue(42);
  Variable_SetValue_Direct(from, 100003, ARRAY_INDEX_NO_INDEX, &v);
  CInstance* to = CInstance::Alloc(0, 0, 1, o, false);
  to->Assign(from, false);
  EXPECT_EQ(to->i_x, 3.0f);
  EXPECT_EQ(to->GetTimer(2), 9);
  EXPECT_EQ(to->i_speed, 2.0f);
  EXPECT_EQ(to->i_id, from->i_id);
  RValue out;
  ASSERT_TRUE(Variable_GetValue_Direct(to, 100003, ARRAY_INDEX_NO_INDEX, &out, false, false));
  EXPECT_EQ(out.val, 42.0);
  to->i_id = -7;  // keep the id map's entry for `from`
  delete to;
  EXPECT_EQ(CInstance::ms_ID2Instance.Find(from->i_id), from);
}

TEST_F(InstanceTest, WithStatementVisitsObjectInstancesLastFirst) {
  int parent = AddObject("parent");
  int child = AddObject("child", parent);
  Link();
  CInstance* a = Add(parent);
  CInstance* b = Add(child);
  CInstance* c = Add(parent);
  CInstance* gone = Add(parent);
  gone->i_flags |= INSTANCE_FLAG_MARKED;
  QZObjectBase* self = a;
  QZObjectBase* other = nullptr;
  SWithIterator it;
  std::vector<QZObjectBase*> visited;
  if (QZKQL_NewWithIteratorEx(&it, &self, &other, parent) > 0) {
    do {
      visited.push_back(self);
      EXPECT_EQ(other, a);
    } while (QZKQL_WithIteratorNext(&it, &self, &other));
  }
  QZKQL_DeleteWithIterator(&it, &self, &other);
  EXPECT_EQ(visited, (std::vector<QZObjectBase*>{c, b, a}));
  EXPECT_EQ(self, a);
  // An instance id of a deactivated instance runs nothing.
  b->Deactivate();
  QZRValue target;
  target.val = b->i_id;
  target.kind = VALUE_REAL;
  EXPECT_EQ(QZKQL_NewWithIterator(&it, &self, &other, target), 0);
  QZKQL_DeleteWithIterator(&it, &self, &other);
}

}  // namespace
