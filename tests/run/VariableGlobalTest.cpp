// Global variables: reads by id (an unset global reads as the built-in or script of its name), the
// declared-global table, the target names used in variable-access messages, and the value dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/ScriptCall.h"
#include "core/ScriptObject.h"
#include "core/VariableAccess.h"
#include "core/VariableTarget.h"
#include "run/Script.h"
#include "data/Buffer.h"
#include "run/CodeTables.h"
#include "run/VariableGlobal.h"
#include "support/ConsoleCapture.h"
#include "support/InstanceFixture.h"

namespace {

// Passed wherever a test reads or writes a global as a whole; the save test instead passes 1 to
// read element 1 of the array global.
constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;

// A built-in in the native-handler form: it doubles its first argument and gives -1 with no
// arguments, so a call through the method value with 21 must give 42.
void Twice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result.kind = VALUE_REAL;
  result.val = argc > 0 ? args[0].val * 2 : -1;
}

// Takes its arguments as pointers and returns the result reference, the compiled-code form; it
// becomes the script's function, so 5 gives 15.
QZRValue& PlusTen(CInstance*, CInstance*, QZRValue& result, int argc, QZRValue** args) {
  result.kind = VALUE_REAL;
  result.val = argc > 0 ? args[0]->val + 10 : -1;
  return result;
}
// Code tables hold every function in one pointer type.
template <typename To, typename From>
To FunctionCast(From f) {
  // Both casts pass through the same plain function-pointer type, so PlusTen stored here as
  // PFUNC_EVENT compares equal to PlusTen cast to PFUNC_COMPILED in the first test.
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

// Each test gets a fresh global object and a one-entry script table; TearDown puts back the
// process's own ones in reverse order.
class VariableGlobalTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Code_Variable_Init(0, 8, 0);  // room for the names the tests register
    FINALIZE_Code_Function();
    savedGlobal_ = g_pGlobal;
    // Four slots, so global ids 0 to 3 are usable; the first test drops m_numSlots to 0 and back
    // to show a global object with no variables.
    g_pGlobal = QZObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    // Leaves the declared-global table at its starting length of 10000, which the declared-table
    // test checks first.
    Variable_Global_Init();
    g_fInstanceNotFound = false;

    // The triple carries the name and PlusTen; the script points at it, so resolving "vg_script"
    // reaches PlusTen.
    triple_ = QZCodeTriple{"vg_script", FunctionCast<PFUNC_EVENT>(PlusTen), nullptr};
    script_.m_pName = "vg_script";
    script_.m_pCompiled = &triple_;
    script_.m_codeIndex = 0;
    scriptItems_[0] = &script_;
    scriptNames_[0] = script_.m_pName;
    // Saved before the tables are pointed at the fixture's arrays, so TearDown can restore them.
    savedItems_ = Script_Main_items;
    savedNames_ = Script_Main_names;
    savedNumber_ = Script_Main_number;
    Script_Main_items = scriptItems_;
    Script_Main_names = scriptNames_;
    Script_Main_number = 1;
  }
  void TearDown() override {
    script_.m_pCompiled = nullptr;
    Script_Main_items = savedItems_;
    Script_Main_names = savedNames_;
    Script_Main_number = savedNumber_;
    CallBridge_ResetStatics();
    QZObjectBase::Free(g_pGlobal, false);
    g_pGlobal = savedGlobal_;
    Variable_Global_Free();
    FINALIZE_Code_Function();
    g_fInstanceNotFound = false;
    InstanceFixture::TearDown();
  }

  // Payload and flags are zeroed, so nothing left over from the stack is read as part of the
  // value.
  static RValue Unset() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    return v;
  }
  // Calls a method value with one real argument; the result's number.
  static double CallWith(RValue* method, double argument) {
    RValue arg = RealValue(argument);
    RValue result = Unset();
    // Call_RValue answers 0 when the call went through.
    EXPECT_EQ(Call_RValue(nullptr, result, method, 1, &arg), 0);
    return result.val;
  }
  static void Release(RValue* v) {
    // Only an object value holds something to free; any other kind is just reset to unset.
    if (RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr) QZObjectBase::Free(v->pObj, false);
    *v = Unset();
  }

  QZObjectBase* savedGlobal_ = nullptr;
  QZCodeTriple triple_{};
  CScript script_;
  // One-entry arrays that Script_Main_items and Script_Main_names point at during each test.
  CScript* scriptItems_[1] = {};
  const char* scriptNames_[1] = {};
  CScript** savedItems_ = nullptr;
  const char** savedNames_ = nullptr;
  int savedNumber_ = 0;
};

TEST_F(VariableGlobalTest, UnsetGlobalReadsAsTheCallableOfItsName) {
  Function_Add("vg_builtin", Twice, 1, false);
  // Registers three names with ids: one naming the built-in, one naming the script, and one naming
  // no callable.
  const int builtinId = Code_Variable_Find_Set("vg_builtin", 1, 1);
  const int scriptId = Code_Variable_Find_Set("vg_script", 1, 1);
  const int plainId = Code_Variable_Find_Set("vg_nothing", 1, 1);

  // A built-in: the method's native handler (not its compiled-code function) is the built-in.
  RValue out = Unset();
  // The global was never set, so the read resolves its name and yields a method object.
  ASSERT_TRUE(Variable_Global_GetVar(builtinId, kNoIndex, &out, false, false));
  ASSERT_EQ(RValue_Kind(&out), VALUE_OBJECT);
  ASSERT_EQ(out.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
  auto* function = static_cast<CScriptRef*>(out.pObj);
  EXPECT_EQ(function->m_pNativeHandler, &Twice);
  EXPECT_EQ(function->m_pCompiledFunction, nullptr);
  EXPECT_EQ(CallWith(&out, 21), 42.0);
  // Each such read makes a new method object, so each is released before out is reused.
  Release(&out);

  // A compiled script: the method runs the script's function.
  ASSERT_TRUE(Variable_Global_GetVar(scriptId, kNoIndex, &out, false, false));
  ASSERT_EQ(RValue_Kind(&out), VALUE_OBJECT);
  EXPECT_EQ(static_cast<CScriptRef*>(out.pObj)->m_pCompiledFunction, FunctionCast<PFUNC_COMPILED>(PlusTen));
  EXPECT_EQ(CallWith(&out, 5), 15.0);
  Release(&out);

  // No callable of that name: the read leaves the value unset.
  Variable_Global_GetVar(plainId, kNoIndex, &out, false, false);
  // The return value is not checked here; only the kind of out is.
  EXPECT_EQ(RValue_Kind(&out), VALUE_UNSET);

  // A global that holds a value reads as that value, whatever its name also names.
  RValue five = RealValue(5);
  // Once set, the slot's value wins over the built-in of the same name.
  Variable_Global_SetVar(builtinId, kNoIndex, &five);
  ASSERT_TRUE(Variable_Global_GetVar(builtinId, kNoIndex, &out, false, false));
  EXPECT_EQ(RValue_Kind(&out), VALUE_REAL);
  EXPECT_EQ(out.val, 5.0);
  EXPECT_EQ(g_pGlobal->InternalReadQZVar(builtinId)->flags, 7u);

  // A global object that holds no variables answers false and leaves out alone.
  g_pGlobal->m_numSlots = 0;
  // Out is preloaded with 3 so the check below shows the failed read left it untouched.
  out = RealValue(3);
  EXPECT_FALSE(Variable_Global_GetVar(builtinId, kNoIndex, &out, false, false));
  EXPECT_EQ(out.val, 3.0);
  g_pGlobal->m_numSlots = 4;
}

TEST_F(VariableGlobalTest, DeclaredTableGrowsInStepsOfAThousand) {
  EXPECT_EQ(globdecl.m_length, 10000);
  // Ids below 100000 are not taken as declarable.
  Variable_Global_Declare(99999);  // not an instance-variable id: ignored
  EXPECT_FALSE(Variable_Global_Declared(99999));
  // Index 25000 needs a length of at least 25001, which rounds up to the next thousand, 26000;
  // only that one id is marked, not its neighbours.
  Variable_Global_Declare(100000 + 25000);
  EXPECT_EQ(globdecl.m_length, 26000);
  EXPECT_TRUE(Variable_Global_Declared(125000));
  EXPECT_FALSE(Variable_Global_Declared(124999));
  EXPECT_FALSE(Variable_Global_Declared(100000 + 26000));
}

TEST_F(VariableGlobalTest, ObjectNameOfTheFirstObjectTheTargetNames) {
  const int player = AddObject("player");
  const int empty = AddObject("empty");
  Link();
  CInstance* inst = Add(player);
  QZObjectBase* self = inst;

  struct Case {
    int target;
    const char* name;
    bool notFound;
  };
  // -1 and -3 resolve through self; an object index gives its name only while it has an instance,
  // which "empty" lacks; -4, an unused instance id and -5 all give the unknown name and set the
  // not-found flag.
  const Case cases[] = {
      {inst->i_id, "player", false}, {player, "player", false}, {-1, "player", false},
      {-3, "player", false},         {empty, "<unknown_object>", true}, {-4, "<unknown_object>", true},
      {inst->i_id + 1, "<unknown_object>", true}, {-5, "<unknown_object>", true},  // the global has no class name
  };
  for (const Case& c : cases) {
    // The flag is cleared before each case, since the lookup only ever sets it.
    g_fInstanceNotFound = false;
    EXPECT_STREQ(Variable_GetObjectName(self, nullptr, c.target, 0), c.name) << c.target;
    EXPECT_EQ(g_fInstanceNotFound, c.notFound) << c.target;
  }

  // An instance that lost its object.
  CObjectKQ* object = inst->i_pObject;
  // Restored after the check so TearDown cleans up an instance with its object.
  inst->i_pObject = nullptr;
  EXPECT_STREQ(Variable_GetObjectName(self, nullptr, -1, 0), "<unknown_object>");
  EXPECT_TRUE(g_fInstanceNotFound);
  inst->i_pObject = object;
}

TEST_F(VariableGlobalTest, ObjectNameOfStructsFunctionsAndAccessors) {
  QZObjectBase* st = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  struct Case {
    const char* className;
    const char* name;
  };
  // The "kql_Script_" prefix is dropped when the whole prefix is there; what remains and starts
  // with "___struct___" reads as "struct"; a bare prefix leaves the empty string; a null class
  // name gives the unknown name.
  const Case cases[] = {
      {"kql_Script_Point", "Point"},
      {"___struct___7", "struct"},
      {"kql_Script____struct___3", "struct"},
      {"Vector", "Vector"},
      {"kql_Scrip", "kql_Scrip"},  // not the whole prefix: kept
      {"kql_Script_", ""},
      {nullptr, "<unknown_object>"},
  };
  for (const Case& c : cases) {
    st->SetClassName(c.className);
    g_fInstanceNotFound = false;
    EXPECT_STREQ(Variable_GetObjectName(st, nullptr, -1, 0), c.name) << (c.className ? c.className : "null");
    // Only the null class name sets the not-found flag.
    EXPECT_EQ(g_fInstanceNotFound, c.className == nullptr);
  }
  // The class name is cleared before the struct is freed.
  st->SetClassName(nullptr);
  QZObjectBase::Free(st, false);

  RValue method = Unset();
  QZSetScriptRef(&method);
  QZObjectBase* accessor = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
  g_fInstanceNotFound = false;
  // With target -2 the method passed second is named "function"; an accessor passed as self is
  // named "accessor", and neither sets the flag.
  EXPECT_STREQ(Variable_GetObjectName(nullptr, method.pObj, -2, 0), "function");
  EXPECT_STREQ(Variable_GetObjectName(accessor, nullptr, -1, 0), "accessor");
  EXPECT_FALSE(g_fInstanceNotFound);
  QZObjectBase::Free(accessor, false);
  Release(&method);
}

TEST_F(VariableGlobalTest, OutputValueForms) {
  // Each dump writes into its own collecting console and returns the text it gathered.
  auto dump = [](RValue v) {
    CollectingConsole console;
    OutputValue(&console, &v);
    return console.text;
  };
  RValue b = RealValue(1);
  b.kind = VALUE_BOOL;
  RValue nanBool = RealValue(std::nan(""));
  nanBool.kind = VALUE_BOOL;
  RValue i64 = Unset();
  i64.kind = VALUE_INT64;
  i64.v64 = 1LL << 40;
  RValue undef = Unset();
  undef.kind = VALUE_UNDEFINED;
  RValue accessor = Unset();
  accessor.kind = VALUE_ACCESSOR;
  RValue highBits = RealValue(1);
  highBits.kind = VALUE_REAL | 0x1000000;

  // Whole numbers print without decimals and other reals with six, as in 2.5 to "2.500000"; a bool
  // prints "true" even when it holds NaN.
  EXPECT_EQ(dump(RealValue(3)), "3");
  EXPECT_EQ(dump(RealValue(-2)), "-2");
  EXPECT_EQ(dump(RealValue(2.5)), "2.500000");
  EXPECT_EQ(dump(b), "true");
  EXPECT_EQ(dump(nanBool), "true");
  // The int64 prints as a whole number: 1 shifted left by 40 is 1099511627776.
  EXPECT_EQ(dump(i64), "1099511627776");
  EXPECT_EQ(dump(undef), "undefined");
  EXPECT_EQ(dump(Unset()), "unset");
  EXPECT_EQ(dump(accessor), "UNKNOWN TYPE!!!");
  // A kind with a bit set above the plain real kind is not recognised as a real.
  EXPECT_EQ(dump(highBits), "UNKNOWN TYPE!!!");

  RValue array = Unset();
  array.kind = VALUE_ARRAY;
  array.pRefArray = nullptr;
  // A null array reference and an empty array print the same braces.
  EXPECT_EQ(dump(array), "{  }");
  array.pRefArray = ARRAY_RefAlloc();
  EXPECT_EQ(dump(array), "{  }");
  for (int i = 0; i < 31; ++i) {
    RValue e = RealValue(i + 1);
    SET_RValue_Array(&array, &e, nullptr, i);
    if (i == 1) {
      EXPECT_EQ(dump(array), "{ 1 ,2 }");
    }
  }
  // Thirty-one elements are set but only the first 30 print, joined by " ,", then " ...  }".
  std::string expected = "{ 1";
  for (int i = 2; i <= 30; ++i) expected += " ," + std::to_string(i);
  EXPECT_EQ(dump(array), expected + " ...  }");
  FREE_RValue(&array);
}

}  // namespace

namespace {

// The globals' part of a saved game written, then read back into cleared globals.
TEST_F(VariableGlobalTest, SaveAndLoadRestoreEveryGlobal) {
  const int savedCount = g_nGlobalVariables;
  // The global count is matched to the four slots used here and restored at the end, since the
  // load checks it against the save.
  g_nGlobalVariables = 4;
  g_pGlobal->m_numSlots = 4;
  RValue real = RealValue(2.5);
  Variable_Global_SetVar(0, kNoIndex, &real);
  RValue text;
  text.v64 = 0;
  text.flags = 0;
  text.kind = VALUE_UNDEFINED;
  QZCreateString(&text, "hi");
  Variable_Global_SetVar(1, kNoIndex, &text);
  FREE_RValue(&text);
  RValue element = RealValue(7);
  RValue array;
  array.v64 = 0;
  array.flags = 0;
  array.kind = VALUE_UNDEFINED;
  SET_RValue(&array, &element, nullptr, 1);  // [0, 7]
  Variable_Global_SetVar(2, kNoIndex, &array);
  FREE_RValue(&array);
  RValue structValue;
  structValue.pObj = QZObjectBase::Alloc(1, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  structValue.flags = 0;
  structValue.kind = VALUE_OBJECT;
  Variable_Global_SetVar(3, kNoIndex, &structValue);
  // Only 100003 is declared, so the check after loading can tell it from 100002.
  Variable_Global_Declare(100003);

  Buffer_Standard buffer(64, eBuffer_Format_Grow, 1);
  Variable_Global_Serialise(&buffer);
  // The load must read exactly this many bytes, which the check after it compares.
  const int written = buffer.m_Seek;

  // Cleared, then read back.
  for (int id = 0; id < 4; ++id) {
    RValue undefined = Unset();
    undefined.kind = VALUE_UNDEFINED;
    Variable_Global_SetVar(id, kNoIndex, &undefined);
  }
  // Resets the declared table, so finding 100003 declared afterwards shows the load restored it.
  Variable_Global_Init();
  buffer.Seek(eBuffer_Seek_Start, 0);
  ASSERT_TRUE(Variable_Global_DeSerialise(&buffer));
  EXPECT_EQ(buffer.m_Seek, written);
  RValue out = Unset();
  ASSERT_TRUE(Variable_Global_GetVar(0, kNoIndex, &out, false, false));
  EXPECT_EQ(out.val, 2.5);
  out = Unset();
  ASSERT_TRUE(Variable_Global_GetVar(1, kNoIndex, &out, false, false));
  EXPECT_STREQ(RValue_GetText(&out), "hi");
  FREE_RValue(&out);
  out = Unset();
  ASSERT_TRUE(Variable_Global_GetVar(2, 1, &out, false, false));
  EXPECT_EQ(out.val, 7);
  out = Unset();
  ASSERT_TRUE(Variable_Global_GetVar(3, kNoIndex, &out, false, false));
  EXPECT_EQ(RValue_Kind(&out), VALUE_OBJECT);  // structs come back as objects without an object
  EXPECT_EQ(out.pObj, nullptr);
  EXPECT_TRUE(Variable_Global_Declared(100003));
  EXPECT_FALSE(Variable_Global_Declared(100002));

  // A stream cut short anywhere is refused, never read past its end.
  for (int cut = 0; cut < written; ++cut) {
    // Every length from 0 to one byte short of the full save goes into a fixed buffer whose used
    // size is that length.
    Buffer_Standard shorter(cut, eBuffer_Format_Fixed, 1);
    if (cut > 0) std::memcpy(shorter.m_pData, buffer.m_pData, static_cast<size_t>(cut));
    shorter.m_UsedSize = cut;
    EXPECT_FALSE(Variable_Global_DeSerialise(&shorter)) << cut;
  }
  // A save with another global count is refused with a runtime error.
  g_nGlobalVariables = 3;
  // The full save is read again, now against a count of 3 where 4 were saved.
  buffer.Seek(eBuffer_Seek_Start, 0);
  EXPECT_EQ(RaisedBy([&] { Variable_Global_DeSerialise(&buffer); }), "Save game format has changed");
  g_nGlobalVariables = savedCount;
}

}  // namespace
