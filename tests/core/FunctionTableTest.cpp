// The built-in table: registration order, first-match lookups, ids of scripts, argument counts,
// constants, and the reporting entry bound to built-in names the runner lacks.
#include "core/CallBridge.h"
#include "core/Function.h"
#include "run/Object.h"
#include "core/CallsTestUtil.h"

namespace {

// Each routine returns a different real (1, 2, 3), so checking f_routine shows which entry a call
// reached.
void F_A(RValue& result, CInstance*, CInstance*, int, RValue*) { result = MakeReal(1); }
void F_B(RValue& result, CInstance*, CInstance*, int, RValue*) { result = MakeReal(2); }
void F_C(RValue& result, CInstance*, CInstance*, int, RValue*) { result = MakeReal(3); }

using FunctionTable = CallsTest;

// "sin" takes id 0, so the two "abs" entries get ids 1 and 2. Lookup and Function_Replace are
// expected to reach only id 1, and the later duplicate keeps f_index -1.
TEST_F(FunctionTable, DuplicateNamesResolveToTheFirstEntry) {
  Function_Add("sin", F_C, 1, true);
  Function_Add("abs", F_A, 1, true);
  Function_Add("abs", F_B, 2, true);
  // A successful find must overwrite the -7, and the failed find of "nope" is expected to set it
  // to -1.
  int id = -7;
  ASSERT_TRUE(Code_Function_Find("abs", &id));
  EXPECT_EQ(1, id);
  Function_Replace("abs", F_C);
  EXPECT_EQ(F_C, the_functions[1].f_routine);
  EXPECT_EQ(F_B, the_functions[2].f_routine);
  EXPECT_EQ(-1, the_functions[2].f_index);

  EXPECT_FALSE(Code_Function_Find("nope", &id));
  EXPECT_EQ(-1, id);
  EXPECT_FALSE(Code_Function_Find("", &id));
  EXPECT_FALSE(Code_Function_Find(nullptr, &id));
}

TEST_F(FunctionTable, GrowsInSteps_AndCutsLongNames) {
  // After 1001 additions the capacity is expected to be 1500, and the 80-character name is
  // expected to be cut to 63 characters.
  for (int i = 0; i < 1001; ++i) Function_Add("f", F_A, 0, false);
  EXPECT_EQ(1001, the_numb);
  EXPECT_EQ(1500, the_functions_capacity);
  std::string longName(80, 'x');
  Function_Add(longName.c_str(), F_A, 0, false);
  EXPECT_EQ(std::string(63, 'x'), the_functions[1001].f_name);
}

TEST_F(FunctionTable, ArgumentCountsByIdRange) {
  Function_Add("two", F_A, 2, false);
  Function_Add("any", F_A, -1, false);
  // Ids inside the table return the registered count, with -1 meaning any. Both -3 and the_numb
  // (one past the last entry) are expected to give -100. Id 100005 is expected to give -1.
  EXPECT_EQ(2, Function_GetArguments(0));
  EXPECT_EQ(-1, Function_GetArguments(1));
  EXPECT_EQ(-1, Function_GetArguments(100005));
  EXPECT_EQ(-100, Function_GetArguments(-3));
  EXPECT_EQ(-100, Function_GetArguments(the_numb));
  EXPECT_EQ(-100, Function_GetArguments(500001));  // no extension package knows it

  const char* name = nullptr;
  void* handler = nullptr;
  int argc = 99;
  // Id 5 is past the two entries, so no name is returned. argc starts at 99 so that a copied count
  // would show.
  Code_Function_GET_the_function(5, &name, &handler, &argc);
  EXPECT_EQ(nullptr, name);
  Code_Function_GET_the_function(0, &name, &handler, &argc);
  EXPECT_STREQ("two", name);
  EXPECT_EQ(2, argc);
}

TEST_F(FunctionTable, UnknownBuiltinBindsToAnEntryThatNamesItWhenCalled) {
  Function_Add("abs", F_A, 1, false);
  // A known name binds to its own id. An unknown one is appended as id 1, and calling it is
  // expected to raise an error naming it.
  EXPECT_EQ(0, Code_Function_Bind("abs"));
  int id = Code_Function_Bind("gpu_set_magic");
  ASSERT_EQ(1, id);
  QZRValue result;
  std::string message = RAISED_MESSAGE(QZKQL_CallLegacyFunction(nullptr, nullptr, result, 0, id, nullptr));
  EXPECT_NE(std::string::npos, message.find("gpu_set_magic")) << message;
  EXPECT_EQ(nullptr, g_pFunction);  // restored while the error unwound
}

TEST_F(FunctionTable, ConstantsAndNames) {
  // The first object added is expected to read as the real constant 0, and a failed lookup to
  // write -1.
  Object_Init();
  Object_Data(Object_Add())->SetName("oPlayer");
  RValue out = MakeUndefined();
  EXPECT_TRUE(Code_Constant_Find("oPlayer", &out));
  EXPECT_EQ(VALUE_REAL, out.kind);
  EXPECT_EQ(0.0, out.val);
  EXPECT_FALSE(Code_Constant_Find("oNobody", &out));
  EXPECT_EQ(-1.0, out.val);
  FINALIZE_Object_Main();

  // An underscore start with digits later is accepted; a leading digit, a hyphen or an empty name
  // is rejected.
  EXPECT_TRUE(CheckConstName("_a1"));
  EXPECT_FALSE(CheckConstName("1a"));
  EXPECT_FALSE(CheckConstName("a-b"));
  EXPECT_FALSE(CheckConstName(""));

  const char* trimmed = nullptr;
  // Spaces, tabs and newlines are expected to be stripped from both ends, and an all-blank input
  // to give an empty string.
  Trim(trimmed, " \t name \n");
  EXPECT_STREQ("name", trimmed);
  Trim(trimmed, "   ");
  EXPECT_STREQ("", trimmed);
  QZFree(trimmed);
}

}  // namespace
