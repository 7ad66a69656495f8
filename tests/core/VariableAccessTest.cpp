// Variable access and the instance built-in variables: built-in dispatch by id, the rows' read and
// write rules, reads and writes by target with their reports, and target resolution.
#include <gtest/gtest.h>

#include "core/ArrayAccess.h"
#include "core/GarbageCollector.h"
#include "core/MemberAccess.h"
#include "core/QZRValue.h"
#include "core/VariableAccess.h"
#include "core/VariableTarget.h"
#include "core/ValueConversion.h"
#include "support/InstanceFixture.h"

namespace {

// Passed as the index when a variable is read or written as a whole.
constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;
constexpr int kVar = 100004;  // an instance variable id

// Get expects the read to succeed and returns only the real payload, so it suits numeric
// variables. Set writes a real by built-in name, and SetVar writes by raw id.
class VariableAccessTest : public InstanceFixture {
 protected:
  int Id(const char* name) { return Variable_BuiltIn_Find(name); }
  double Get(CInstance* inst, const char* name, int index = kNoIndex) {
    RValue out;
    EXPECT_TRUE(Variable_GetValue_Direct(inst, Id(name), index, &out, false, false)) << name;
    return out.val;
  }
  bool Set(CInstance* inst, const char* name, double v, int index = kNoIndex) {
    RValue value = RealValue(v);
    return Variable_SetValue_Direct(inst, Id(name), index, &value);
  }
  void SetVar(CInstance* inst, int id, double v) {
    RValue value = RealValue(v);
    Variable_SetValue_Direct(inst, id, kNoIndex, &value);
  }
};

// Built-in ids are table positions: x is 0 and sequence_instance is 88, the last, so global
// variable ids start at 89. Unknown names give -1 and unknown ids a placeholder name. An id past
// the table fails the read and leaves out unset.
TEST_F(VariableAccessTest, TableLayout) {
  EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
  EXPECT_EQ(Variable_BuiltIn_Find("sequence_instance"), 88);
  EXPECT_EQ(g_nStartGlobalVariables, 89);
  EXPECT_EQ(Variable_BuiltIn_Find("no_such_variable"), -1);
  EXPECT_STREQ(Variable_BuiltIn_Find_Name(-1), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_BuiltIn_Find_Name(builtin_numb), "<unknown built-in variable>");
  RValue out;
  EXPECT_FALSE(Variable_GetBuiltIn_Direct(nullptr, 10000, kNoIndex, &out));
  EXPECT_EQ(RValue_Kind(&out), VALUE_UNSET);
}

// Each read-only name raises its own message. With errors suppressed the write returns false and
// the values keep what creation set.
TEST_F(VariableAccessTest, ReadOnlyRowsReportWrites) {
  int o = AddObject("o");
  Link();
  CInstance* inst = Add(o);
  for (const char* name : {"image_number", "id", "object_index"}) {
    std::string message = RaisedBy([&] { Set(inst, name, 1); });
    EXPECT_EQ(message, std::string("unable to set built in variable ") + name + "\n");
  }
  g_fSuppressErrors = true;
  EXPECT_FALSE(Set(inst, "image_number", 3));
  EXPECT_EQ(Get(inst, "id"), inst->i_id);
  EXPECT_EQ(Get(inst, "object_index"), o);
}

TEST_F(VariableAccessTest, RowRules) {
  int sprite = AddSprite({0, 0, 31, 31}, 0, 0, 4);
  AddSprite({0, 0, 1, 1}, 0, 0, 1);
  AddSprite({0, 0, 1, 1}, 0, 0, 1);
  int three = AddSprite({0, 0, 1, 1}, 0, 0, 1);
  int o = AddObject("o", -1, sprite);
  Link();
  CInstance* inst = Add(o);

  Set(inst, "alarm", 5, 12);  // out of range: alarm 0
  EXPECT_EQ(inst->GetTimer(0), 5);
  EXPECT_EQ(Get(inst, "alarm"), 5.0);
  // direction is wrapped into 0 to 360, so -90 reads back as 270, but gravity_direction keeps -90.
  Set(inst, "direction", -90);
  EXPECT_EQ(Get(inst, "direction"), 270.0);
  Set(inst, "gravity_direction", -90);
  EXPECT_EQ(Get(inst, "gravity_direction"), -90.0);
  // visible reads 1 after -1 and 0 after 0.5; timeline_running set to 1 and then -1 reads 0.
  Set(inst, "visible", -1);
  EXPECT_EQ(Get(inst, "visible"), 1.0);
  Set(inst, "visible", 0.5);
  EXPECT_EQ(Get(inst, "visible"), 0.0);
  Set(inst, "timeline_running", 1);
  Set(inst, "timeline_running", -1);
  EXPECT_EQ(Get(inst, "timeline_running"), 0.0);

  Set(inst, "image_index", 7.5);  // not wrapped on write
  EXPECT_EQ(Get(inst, "image_index"), 7.5);
  // image_single moves image_index to the frame and sets image_speed to 0. Writing -1 restores
  // speed 1 without moving the frame, and image_single itself then reads -1.
  Set(inst, "image_single", 2);
  EXPECT_EQ(Get(inst, "image_index"), 2.0);
  EXPECT_EQ(Get(inst, "image_speed"), 0.0);
  Set(inst, "image_single", -1);
  EXPECT_EQ(Get(inst, "image_speed"), 1.0);
  EXPECT_EQ(Get(inst, "image_index"), 2.0);
  EXPECT_EQ(Get(inst, "image_single"), -1.0);

  // The string "3" written to sprite_index converts to sprite 3, the fourth added. FREE_RValue
  // releases the text afterwards.
  RValue text;
  text.kind = VALUE_UNDEFINED;
  QZCreateString(&text, "3");
  EXPECT_TRUE(Variable_SetValue_Direct(inst, Id("sprite_index"), kNoIndex, &text));
  FREE_RValue(&text);
  EXPECT_EQ(inst->i_spriteindex, three);

  // An alpha other than 1 clears the untransformed flag, and 1 sets it again.
  Set(inst, "image_alpha", 0.5);
  EXPECT_EQ(inst->i_flags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
  Set(inst, "image_alpha", 1);
  EXPECT_NE(inst->i_flags & INSTANCE_FLAG_UNTRANSFORMED, 0u);

  // Two writes of the same depth leave one queued depth change.
  Set(inst, "depth", 7);
  Set(inst, "depth", 7);
  EXPECT_EQ(g_InstanceChangeDepth.m_count, 1);
}

TEST_F(VariableAccessTest, PathAndTimelineDefaultsWithoutARecord) {
  int o = AddObject("o");
  Link();
  CInstance* inst = Add(o);
  // With no timeline or path record, positions, speeds and path_index read -1 and path_scale reads
  // 0.
  EXPECT_EQ(Get(inst, "timeline_position"), -1.0);
  EXPECT_EQ(Get(inst, "timeline_speed"), -1.0);
  EXPECT_EQ(Get(inst, "path_index"), -1.0);
  EXPECT_EQ(Get(inst, "path_scale"), 0.0);
  Set(inst, "path_speed", 2);
  EXPECT_EQ(Get(inst, "timeline_speed"), 1.0);
  Set(inst, "path_position", 3);
  EXPECT_EQ(Get(inst, "path_position"), 1.0);
}

TEST_F(VariableAccessTest, BoundingBoxEdges) {
  int sprite = AddSprite({0, 0, 31, 31}, 0, 0);
  int o = AddObject("o", -1, sprite);
  Link();
  CInstance* inst = Add(o, 1, 1);  // box 1..33 wide: right edge 32 + 1
  Set(inst, "x", 0);
  Set(inst, "y", 0);
  // The default mode reads the right edge a small fixed amount below 32. Compatibility mode needs
  // the box marked dirty to recompute; it then reads 31, and afterwards the stored edge as is.
  EXPECT_EQ(Get(inst, "bbox_right"), 32.0 - 9.999999747378752e-06);
  EXPECT_EQ(Get(inst, "bbox_left"), 0.0);
  g_Collision_Compatibilty_Mode = true;
  inst->MarkBoxDirty();
  EXPECT_EQ(Get(inst, "bbox_right"), 31.0);
  inst->i_bbox.right = 32;
  EXPECT_EQ(Get(inst, "bbox_right"), 32.0);
}

TEST_F(VariableAccessTest, PrototypeReadsAndWrites) {
  int o = AddObject("o");
  Link();
  CInstance* inst = Add(o);
  // The shared cell lives on the prototype; the instance has no cell of its own yet, so the first
  // read falls through to it.
  RValue* shared = g_pInstancePrototype->InternalGetQZVar(kVar);
  *shared = RealValue(11);
  RValue out;
  ASSERT_TRUE(Variable_GetValue_Direct(inst, kVar, kNoIndex, &out, false, false));
  EXPECT_EQ(out.val, 11.0);
  // The write creates the instance's own cell instead of changing the prototype's.
  SetVar(inst, kVar, 12);
  EXPECT_EQ(shared->val, 11.0);  // the prototype keeps its own
  ASSERT_TRUE(Variable_GetValue_Direct(inst, kVar, kNoIndex, &out, false, false));
  EXPECT_EQ(out.val, 12.0);
  g_pInstancePrototype->RemoveVar(kVar);
  // A missing variable read with prepare becomes an empty array on the instance.
  ASSERT_TRUE(Variable_GetValue_Direct(inst, kVar + 1, kNoIndex, &out, true, false));
  RValue* made = inst->InternalReadQZVar(kVar + 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(RValue_Kind(made), VALUE_ARRAY);
  // On a struct, id 0 is an ordinary key.
  QZObjectBase* st = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  // A fresh struct has no key 0, so the read fails; after a write the read finds 5.
  EXPECT_FALSE(Variable_GetValue_Direct(st, 0, kNoIndex, &out, false, false));
  RValue v = RealValue(5);
  EXPECT_TRUE(Variable_SetValue_Direct(st, 0, kNoIndex, &v));
  ASSERT_TRUE(Variable_GetValue_Direct(st, 0, kNoIndex, &out, false, false));
  EXPECT_EQ(out.val, 5.0);
}

// The member entries give what the full read and write give, whatever the cell holds: each case
// is built twice, once read and written the full way and once through the member entries.
RValue& PropertyGet(QZObjectBase*, QZObjectBase*, RValue& result, int, RValue**) {
  // The getter always yields 40, so reads through this property return 40.
  result = RealValue(40);
  return result;
}
// Holds the last value the setter received, so both write paths can be compared.
double g_propertySet = 0;
RValue& PropertySet(QZObjectBase*, QZObjectBase*, RValue& result, int, RValue** args) {
  g_propertySet = args[0]->val;
  return result;
}

TEST_F(VariableAccessTest, MemberEntriesMatchTheFullPath) {
  int o = AddObject("o");
  Link();
  // What the cell holds before access: a real, a string, a created but unset cell, an array, a
  // value only on the prototype, a getter/setter property on the prototype, or nothing.
  enum Holds { kReal, kString, kUnsetCell, kArray, kPrototypeOnly, kPropertyOnPrototype, kMissing };
  struct Case {
    Holds holds;
    bool instance;
    int id;
  };
  const int x = Id("x");
  const Case cases[] = {
      {kReal, false, kVar},       {kString, false, kVar},    {kUnsetCell, false, kVar},
      {kArray, false, kVar},      {kPrototypeOnly, false, kVar}, {kPropertyOnPrototype, false, kVar},
      {kMissing, false, kVar},    {kReal, false, x},         {kReal, true, kVar},
      {kMissing, true, x},
  };
  // Each path gets its own fresh object, so neither sees the other's writes. Only structs are
  // linked to the prototype; for an instance, proto stays unlinked.
  auto make = [&](const Case& c) {
    QZObjectBase* obj = c.instance ? static_cast<QZObjectBase*>(Add(o, 3, 4))
                                   : QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    QZObjectBase* proto = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    if (!c.instance) obj->m_pPrototype = proto;
    switch (c.holds) {
      case kReal: *obj->InternalGetQZVar(c.id) = RealValue(2); break;
      case kString: QZCreateString(obj->InternalGetQZVar(c.id), "two"); break;
      case kUnsetCell: obj->InternalGetQZVar(c.id); break;
      case kArray: {
        RValue* cell = obj->InternalGetQZVar(c.id);
        cell->pRefArray = ARRAY_RefAlloc();
        cell->flags = 0;
        cell->kind = VALUE_ARRAY;
        break;
      }
      case kPrototypeOnly: *proto->InternalGetQZVar(c.id) = RealValue(7); break;
      case kPropertyOnPrototype:
        RValue_AssignProperty(proto->InternalGetQZVar(c.id), nullptr, PropertyGet, PropertySet);
        break;
      case kMissing: break;
    }
    return obj;
  };
  // Kind plus payload as text, so two values compare as strings.
  auto text = [](const RValue& v) {
    return std::to_string(RValue_Kind(&v)) + ":" + (RValue_Kind(&v) == VALUE_STRING ? std::string(v.pRefString->m_thing)
                                                                                   : std::to_string(v.val));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.holds) + (c.instance ? " instance " : " struct ") + std::to_string(c.id));
    QZObjectBase* full = make(c);
    QZObjectBase* member = make(c);
    QZRValue fullOut, memberOut;
    bool fullFound = Variable_GetValue_Direct(full, c.id, kNoIndex, &fullOut, false, false);
    EXPECT_EQ(QZKQL_Member_Get(member, c.id, &memberOut), fullFound);
    // Array payloads point to different arrays in the two objects, so only arrays skip the text
    // check.
    if (RValue_Kind(&fullOut) != VALUE_ARRAY) {
      EXPECT_EQ(text(memberOut), text(fullOut));
    }

    // Each written value, a real and then a string, must match on error text, return value, setter
    // input and the value read back.
    for (const QZRValue& written : {QZRValue(9.0), QZRValue("nine")}) {
      RValue* value = const_cast<QZRValue*>(&written);
      // Both ways report the same errors (a text written to a built-in number, say).
      bool memberWrote = false, fullWrote = false;
      g_propertySet = 0;
      const std::string memberError = RaisedBy([&] { memberWrote = QZKQL_Member_Set(member, c.id, value); });
      const double memberSetterSaw = g_propertySet;
      g_propertySet = 0;
      EXPECT_EQ(RaisedBy([&] { fullWrote = Variable_SetValue_Direct(full, c.id, kNoIndex, value); }), memberError);
      EXPECT_EQ(memberWrote, fullWrote);
      EXPECT_EQ(memberSetterSaw, g_propertySet);
      QZRValue fullAfter, memberAfter;
      Variable_GetValue_Direct(full, c.id, kNoIndex, &fullAfter, false, false);
      QZKQL_Member_Get(member, c.id, &memberAfter);
      EXPECT_EQ(text(memberAfter), text(fullAfter));
    }
    // The value forms take the same way for an object value.
    QZRValue target;
    // Wrapping the member object in an object value must give the same read as the direct call.
    // The value is reset to undefined with a null pointer after the check.
    target.pObj = member;
    target.kind = VALUE_OBJECT;
    QZRValue viaValue, direct;
    EXPECT_EQ(QZKQL_Member_Get(target, c.id, &viaValue), Variable_GetValue_Direct(member, c.id, kNoIndex, &direct, false, false));
    EXPECT_EQ(text(viaValue), text(direct));
    target.kind = VALUE_UNDEFINED;
    target.pObj = nullptr;
  }
}

TEST_F(VariableAccessTest, ReadsByTarget) {
  int o = AddObject("o");
  int empty = AddObject("empty");
  Link();
  CInstance* a = Add(o);
  Add(o);
  CInstance* c = Add(o);
  SetVar(a, kVar, 1);
  SetVar(c, kVar, 3);
  RValue out;
  out.kind = VALUE_UNSET;
  // -3 reads the last instance holding the variable and -4 reads undefined. An object index reads
  // its first instance, and an instance id reads that instance.
  ASSERT_TRUE(QZKQL_Variable_GetValue(-3, kVar, kNoIndex, &out, false, false));
  EXPECT_EQ(out.val, 3.0);  // the last instance that holds it
  ASSERT_TRUE(QZKQL_Variable_GetValue(-4, kVar, kNoIndex, &out, false, false));
  EXPECT_EQ(RValue_Kind(&out), VALUE_UNDEFINED);
  ASSERT_TRUE(QZKQL_Variable_GetValue(o, kVar, kNoIndex, &out, false, false));
  EXPECT_EQ(out.val, 1.0);
  ASSERT_TRUE(QZKQL_Variable_GetValue(c->i_id, kVar, kNoIndex, &out, false, false));
  EXPECT_EQ(out.val, 3.0);

  char expected[128];
  // For an object with no instances, the plain read reports the target, variable id and index,
  // while the checked read reports the missing instance with the object's name.
  std::snprintf(expected, sizeof expected, "Variable Get %d (%d, %d)", empty, kVar, kNoIndex);
  EXPECT_EQ(RaisedBy([&] { QZKQL_Variable_GetValue(empty, kVar, kNoIndex, &out, false, false); }), expected);
  EXPECT_EQ(RaisedBy([&] { QZKQL_ErrCheck_Variable_GetValue(empty, kVar, kNoIndex, &out); }),
            "Unable to find any instance for object index '" + std::to_string(empty) + "' name 'empty'");
}

TEST_F(VariableAccessTest, WritesByTarget) {
  int o = AddObject("o");
  Link();
  CInstance* inst = Add(o);
  RValue v = RealValue(8);
  // An object index writes through to its instance. An unknown target is silent here, but
  // Variable_SetValue reports it.
  EXPECT_TRUE(QZKQL_Variable_SetValue(o, kVar, kNoIndex, &v));
  EXPECT_EQ(inst->InternalReadQZVar(kVar)->val, 8.0);
  EXPECT_EQ(RaisedBy([&] { QZKQL_Variable_SetValue(999999, kVar, kNoIndex, &v); }), "");  // silent
  EXPECT_EQ(RaisedBy([&] { Variable_SetValue(999999, kVar, kNoIndex, &v); }),
            "Unable to find any instance for object index '999999'");

  // The only instance deactivated: nothing written, reported; once it also waits in the
  // activation list: nothing written, nothing reported.
  inst->SetDeactivated(true);
  RValue w = RealValue(9);
  EXPECT_EQ(RaisedBy([&] { Variable_SetValue(o, kVar, kNoIndex, &w); }),
            "Unable to find any instance for object index '" + std::to_string(o) + "' name 'o'");
  g_InstanceActivateDeactive.AddUnique(inst);
  EXPECT_EQ(RaisedBy([&] { Variable_SetValue(o, kVar, kNoIndex, &w); }), "");
  // Neither write of 9 landed, so the first value stays.
  EXPECT_EQ(inst->InternalReadQZVar(kVar)->val, 8.0);
}

TEST_F(VariableAccessTest, FindInstancePrefersTheActivationList) {
  int o = AddObject("o");
  Link();
  Add(o);
  CInstance* second = Add(o);
  g_InstanceActivateDeactive.AddUnique(second);
  // An instance waiting in the activation list is preferred to the first instance of the object.
  // An instance id resolves directly, and an object with no instances is reported.
  EXPECT_EQ(QZKQL_FindInstance(o), second);
  EXPECT_EQ(QZKQL_FindInstance(second->i_id), second);
  int none = AddObject("none");
  EXPECT_EQ(RaisedBy([&] { QZKQL_FindInstance(none); }),
            "Unable to find any instance for object index '" + std::to_string(none) + "' name 'none'");
}

}  // namespace
