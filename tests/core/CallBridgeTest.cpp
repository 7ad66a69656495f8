// The compiled-code call bridges and with-iterators: built-ins by index, methods named by a
// number, scripts by id, and the targets a with-statement visits.
#include <vector>

#include "core/CallBridge.h"
#include "core/CallsTestUtil.h"
#include "core/CompiledCode.h"
#include "core/InstanceSource.h"
#include "core/ScriptObject.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/Script.h"

namespace {

// Self pointer that F_Sum last received; SetUp clears it, so a test can tell whether the bridge
// ran the built-in at all.
CInstance* g_seenSelf = nullptr;
// Name held by g_pFunction while F_Sum runs, which shows that the bridge points it at the called
// built-in for the length of the call.
const char* g_seenName = nullptr;

// Fills the table's first three slots, so "sum" lands at index 3 and "third" at index 4, the
// numbers the tests call by.
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { result = MakeReal(0); }
void F_Sum(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  g_seenSelf = self;
  g_seenName = g_pFunction != nullptr ? g_pFunction->f_name : nullptr;
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i].val;
  result = MakeReal(sum);
}

// Reads its three declared arguments whatever argc says, as built-ins do.
uint32_t g_thirdKind = 0;
void F_Third(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Kind of the third slot, read even when the caller passed fewer arguments; the method test
  // expects undefined there.
  g_thirdKind = RValue_Kind(&args[2]);
  result = MakeReal(args[0].val);
}

// Script body in the pointer-array convention; it returns -1 unless given exactly two arguments,
// so 2 and 40 giving 42 also proves that the count got through.
QZRValue& ScriptAdd(CInstance*, CInstance*, QZRValue& result, int argc, QZRValue** args) {
  result.val = argc == 2 ? args[0]->val + args[1]->val : -1;
  result.kind = VALUE_REAL;
  return result;
}

class CallBridge : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    for (const char* name : {"a", "b", "c"}) Function_Add(name, F_Zero, 0, false);
    Function_Add("sum", F_Sum, -1, false);
    Function_Add("third", F_Third, 3, false);
    g_seenSelf = nullptr;
    g_seenName = nullptr;
  }
  void TearDown() override {
    // Tests replace the instance source's hooks and fill the with-list; both are reset so later
    // tests start empty.
    InstanceSource_Reset();
    WithList_Clear();
    CallsTest::TearDown();
  }
  static QZObjectBase* NewStruct() { return QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false); }
};

TEST_F(CallBridge, LegacyCallNamesTheBuiltinAndRestoresIt) {
  QZRValue one(1.0), two(2.0);
  QZRValue* args[] = {&one, &two};
  QZRValue result("old");
  // Index 3 is "sum"; result starts as the string "old" and must be overwritten with the real 3.
  QZKQL_CallLegacyFunction(nullptr, nullptr, result, 2, 3, args);
  EXPECT_EQ(3.0, result.val);
  EXPECT_STREQ("sum", g_seenName);
  // After the call g_pFunction is back to the nullptr the fixture set, not left at "sum".
  EXPECT_EQ(nullptr, g_pFunction);
  // 99 is past the five registered built-ins and -1 is before the first: both raise an error.
  EXPECT_NE("", RAISED_MESSAGE(QZKQL_CallLegacyFunction(nullptr, nullptr, result, 0, 99, args)));
  EXPECT_NE("", RAISED_MESSAGE(QZKQL_CallLegacyFunction(nullptr, nullptr, result, 0, -1, args)));
}

TEST_F(CallBridge, MethodNamedByANumberCallsThatBuiltin) {
  QZRValue five(5.0);
  QZRValue* args[] = {&five};
  QZRValue result;
  QZObjectBase* self = NewStruct();
  // The method value is the number 3.0, so it reaches built-in 3 ("sum") with the struct as self.
  QZKQL_CallMethod(reinterpret_cast<CInstance*>(self), nullptr, result, 1, QZRValue(3.0), args);
  EXPECT_EQ(5.0, result.val);
  EXPECT_EQ(reinterpret_cast<CInstance*>(self), g_seenSelf);

  EXPECT_EQ("attempting to call invalid function with script index -1",
            RAISED_MESSAGE(QZKQL_CallMethod(nullptr, nullptr, result, 0, QZRValue(-1.0), args)));
  // With suppression on, the same bad call records a different message and returns instead of
  // throwing.
  g_fSuppressErrors = true;
  QZKQL_CallMethod(nullptr, nullptr, result, 0, QZRValue(-1.0), args);
  EXPECT_STREQ("argument is not a method, unable to call", Error_LastMessage());
  EXPECT_EQ(5.0, result.val);  // not touched
}

TEST_F(CallBridge, AMethodCalledWithFewerArgumentsThanItsBuiltinDeclaresGivesUndefinedForTheRest) {
  QZRValue seven(7.0);
  QZRValue* args[] = {&seven};
  QZRValue result;
  // Preset to a real, so that reading undefined proves the bridge filled the missing slots.
  g_thirdKind = VALUE_REAL;
  QZKQL_CallMethod(nullptr, nullptr, result, 1, QZRValue(4.0), args);  // "third", declared with 3
  EXPECT_EQ(7.0, result.val);
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNDEFINED), g_thirdKind);
}

TEST_F(CallBridge, ScriptCallsByIdAndIndex) {
  QZCodeTriple triple{"kql_Script_add", reinterpret_cast<PFUNC_EVENT>(reinterpret_cast<void (*)()>(ScriptAdd)), nullptr};
  CScript script;
  script.m_pName = "add";
  script.m_pCompiled = &triple;
  script.m_codeIndex = 0;
  CScript* items[] = {&script};
  const char* names[] = {"add"};
  // Swapped for a one-script table and put back at the end, so later tests see the originals.
  CScript** savedItems = Script_Main_items;
  const char** savedNames = Script_Main_names;
  int savedNumber = Script_Main_number;
  Script_Main_items = items;
  Script_Main_names = names;
  Script_Main_number = 1;

  QZRValue a(2.0), b(40.0);
  QZRValue* args[] = {&a, &b};
  QZRValue result("old");
  // 100000 names the single script, as Code_Function_Find confirms below, and index 0 reaches the
  // same script.
  EXPECT_EQ(42.0, QZKQL_CallScriptFunction(nullptr, nullptr, result, 2, 100000, args).val);
  result = QZRValue(7.0);
  EXPECT_EQ(42.0, QZKQL_CallScriptFunction(nullptr, nullptr, result, 2, 0, args).val);
  result = QZRValue(7.0);
  QZKQL_CallScriptFunction(nullptr, nullptr, result, 2, 100001, args);
  EXPECT_EQ(7.0, result.val);  // no such script: nothing happens

  int id = -1;
  ASSERT_TRUE(Code_Function_Find("add", &id));
  EXPECT_EQ(100000, id);
  // The static object of a script id is made on the first request and the same pointer comes back
  // afterwards; 5 gets none.
  QZObjectBase* stat = QZKQL_GetStaticObject(100000);
  ASSERT_NE(nullptr, stat);
  EXPECT_EQ(stat, QZKQL_GetStaticObject(100000));
  EXPECT_EQ(nullptr, QZKQL_GetStaticObject(5));

  Script_Main_items = savedItems;
  Script_Main_names = savedNames;
  Script_Main_number = savedNumber;
  // Clears the bridge's script table and static objects built while the temporary table was
  // installed.
  CallBridge_ResetScriptTable();
  CallBridge_ResetStatics();
}

TEST_F(CallBridge, WithOverAStructRunsOnceAndRestores) {
  QZObjectBase* a = NewStruct();
  QZObjectBase* b = NewStruct();
  QZObjectBase* s = NewStruct();
  QZObjectBase* self = a;
  QZObjectBase* other = b;
  QZRValue target;
  target.pObj = s;
  target.kind = VALUE_OBJECT;
  SWithIterator it;
  int runs = 0;
  // A struct target runs the body once, with self as the struct and other as the previous self.
  if (QZKQL_NewWithIterator(&it, &self, &other, target) > 0) {
    do {
      ++runs;
      EXPECT_EQ(s, self);
      EXPECT_EQ(a, other);
    } while (QZKQL_WithIteratorNext(&it, &self, &other));
  }
  // Deleting the iterator puts back the self and other saved when it was made.
  QZKQL_DeleteWithIterator(&it, &self, &other);
  target.kind = VALUE_UNDEFINED;
  EXPECT_EQ(1, runs);
  EXPECT_EQ(a, self);
  EXPECT_EQ(b, other);
}

std::vector<QZObjectBase*> g_fakeInstances;
// Stands in for the source's active-instance hook, appending A, B, C in that order.
void AddFakeInstances(CObjectKQ*) {
  for (QZObjectBase* o : g_fakeInstances) WithList_Append(o);
}
// AppendUnique on an instance already listed moves it to the end, as the second check shows.
void AddChangingFake(CObjectKQ*) { WithList_AppendUnique(g_fakeInstances[0]); }

TEST_F(CallBridge, WithTargetsByNumber) {
  QZObjectBase* me = NewStruct();
  QZObjectBase* self = me;
  QZObjectBase* other = nullptr;
  SWithIterator it;
  // -4 is refused with -1, -3 finds no instances, and -1 gives one run with self as both self and
  // other.
  EXPECT_EQ(-1, QZKQL_NewWithIterator(&it, &self, &other, QZRValue(-4.0)));
  QZKQL_DeleteWithIterator(&it, &self, &other);
  EXPECT_EQ(0, QZKQL_NewWithIterator(&it, &self, &other, QZRValue(-3.0)));  // no instances
  QZKQL_DeleteWithIterator(&it, &self, &other);
  EXPECT_EQ(1, QZKQL_NewWithIterator(&it, &self, &other, QZRValue(-1.0)));
  EXPECT_EQ(me, self);
  EXPECT_EQ(me, other);
  QZKQL_DeleteWithIterator(&it, &self, &other);
  QZRValue array;
  array.kind = VALUE_ARRAY;
  EXPECT_EQ("invalid with reference", RAISED_MESSAGE(QZKQL_NewWithIterator(&it, &self, &other, array)));
  array.kind = VALUE_UNDEFINED;

  // An object's instances A, B, C are visited C, B, A; an instance also pending a change moves
  // to the end of the collection.
  // The object table's source, which an earlier test's tear-down may have taken away.
  Instance_InstallSource();
  Object_Init();
  int object = Object_Add();
  g_fakeInstances = {NewStruct(), NewStruct(), NewStruct()};
  g_InstanceSource.AddActive = AddFakeInstances;
  std::vector<QZObjectBase*> visited;
  self = me;
  if (QZKQL_NewWithIterator(&it, &self, &other, QZRValue(static_cast<double>(object))) > 0) {
    do visited.push_back(self);
    while (QZKQL_WithIteratorNext(&it, &self, &other));
  }
  QZKQL_DeleteWithIterator(&it, &self, &other);
  // The list A, B, C is walked from its end.
  EXPECT_EQ((std::vector<QZObjectBase*>{g_fakeInstances[2], g_fakeInstances[1], g_fakeInstances[0]}), visited);
  EXPECT_EQ(me, self);

  g_InstanceSource.AddChanging = AddChangingFake;
  visited.clear();
  // The Ex form takes the object index directly; the count stays 3 because the changing instance
  // is not added twice.
  EXPECT_EQ(3, QZKQL_NewWithIteratorEx(&it, &self, &other, object));
  do visited.push_back(self);
  while (QZKQL_WithIteratorNext(&it, &self, &other));
  QZKQL_DeleteWithIterator(&it, &self, &other);
  // The list becomes B, C, A and is again walked from the end.
  EXPECT_EQ((std::vector<QZObjectBase*>{g_fakeInstances[0], g_fakeInstances[2], g_fakeInstances[1]}), visited);
  EXPECT_EQ(0, WithList_Count());
  FINALIZE_Object_Main();
}

TEST_F(CallBridge, ConstructorNameIsSetOnce) {
  QZObjectBase* s = NewStruct();
  QZKQL_SetObjectConstructorName(reinterpret_cast<CInstance*>(s), "Vec2");
  // The second name is ignored: the first name set wins.
  QZKQL_SetObjectConstructorName(reinterpret_cast<CInstance*>(s), "Other");
  EXPECT_STREQ("Vec2", s->ClassName());
}

}  // namespace
