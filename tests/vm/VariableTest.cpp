// Variable reads and stores across scopes, their error texts, and the extended break operations.
#include <gtest/gtest.h>

#include "VMFixture.h"
#include "core/ArrayAccess.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

int ArgumentId(int n) { return Variable_BuiltIn_Find(("argument" + std::to_string(n)).c_str()); }

// Pushes a real as a whole value, through local variable slot.
Assembler& PushReal(Assembler& a, double d, int slot) {
  return a.PushDouble(d).PopVar(Scope_Local, slot, kDouble, kInt).Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(
      static_cast<uint32_t>(slot));
}

TEST_F(VMTest, ReadErrorsNameTheVariable) {
  int obj = AddObject("o");
  Link();
  CInstance* self = Add(obj);
  OwnedRValue r;
  std::string missing = RaisedBy([&] { Run(Code(Assembler().PushVar(Scope_Self, 100001).Ret()), r, self); });
  EXPECT_EQ(missing.rfind("Variable ", 0), 0u) << missing;
  EXPECT_NE(missing.find("(100001, -2147483648) not set before reading it."), std::string::npos) << missing;

  RValue args[2] = {Real(1), Real(2)};
  std::string argument =
      RaisedBy([&] { Run(Code(Assembler().PushVar(Scope_Argument, ArgumentId(2)).Ret()), r, self, 2, args); });
  EXPECT_EQ(argument.rfind("Push :: Execution Error - Variable Get -15.", 0), 0u) << argument;

  // With errors suppressed the failed read pushes undefined and ends the code.
  g_fSuppressErrors = true;
  OwnedRValue suppressed;
  Run(Code(Assembler().PushVar(Scope_Argument, ArgumentId(2)).Ret()), suppressed, self, 2, args);
  EXPECT_EQ(RValue_Kind(&suppressed), VALUE_UNDEFINED);
}

TEST_F(VMTest, StoresByFormAndScope) {
  int obj = AddObject("o");
  Link();
  CInstance* self = Add(obj);
  OwnedRValue r;
  // An int64 item stored below its reference stays int64, above it becomes a real.
  Run(Code(Assembler()
               .PushLong(int64_t{1} << 40)
               .PopVar(Scope_Self, 100001, kLong, kVar)
               .PushLong(3)
               .PopVar(Scope_Self, 100002, kLong, kInt)),
      r, self);
  RValue below, above;
  ASSERT_TRUE(Variable_GetValue_Direct(self, 100001, ARRAY_INDEX_NO_INDEX, &below, false, false));
  ASSERT_TRUE(Variable_GetValue_Direct(self, 100002, ARRAY_INDEX_NO_INDEX, &above, false, false));
  EXPECT_EQ(RValue_Kind(&below), VALUE_INT64);
  EXPECT_EQ(below.v64, int64_t{1} << 40);
  EXPECT_EQ(RValue_Kind(&above), VALUE_REAL);
  EXPECT_EQ(above.val, 3.0);

  // Locals through the fast path, read back through PushLocal.
  EXPECT_EQ(RunReal(Code(Assembler().PushDouble(6).PopVar(Scope_Local, 3).Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(3).Ret())), 6.0);

  for (int scope : {-3, -4, -14}) {
    std::string message = RaisedBy([&] { Run(Code(Assembler().PushDouble(1).PopVar(scope, 100001)), r, self); });
    EXPECT_EQ(message.rfind("Pop :: Execution Error - Variable references invalid object (" + std::to_string(scope) + ").", 0), 0u)
        << message;
  }
}

TEST_F(VMTest, IndexedReadTruncatesTheKey) {
  int obj = AddObject("o");
  Link();
  CInstance* self = Add(obj);
  RValue array;
  RValue_SetUndefined(&array);
  CreateArray(&array, 3, 10.0, 20.0, 30.0);
  Variable_SetValue_Direct(self, 100001, ARRAY_INDEX_NO_INDEX, &array);
  FREE_RValue(&array);
  // Key pushed first, then the target; scope -10 takes the target off the top.
  Assembler a;
  PushReal(a, 1.9, 5).PushVar(Scope_Self, 100001).PushVar(Scope_Indexed, 0).Ret();
  EXPECT_EQ(RunReal(Code(a), self), 20.0);
}

TEST_F(VMTest, PopNullOfAnUnsetItemRaises) {
  std::string message = RaisedBy([&] { RunReal(Code(Assembler().Call(UnsetId(), 0).PopNull())); });
  EXPECT_NE(message.find("DoPopNull : Could not find variable"), std::string::npos) << message;
}

TEST_F(VMTest, BreakOperations) {
  EXPECT_EQ(RaisedBy([&] { RunReal(Code(Assembler().PushInt(31999).Break(-1).PopNull(kInt))); }), "");
  EXPECT_EQ(RaisedBy([&] { RunReal(Code(Assembler().PushInt(32000).Break(-1))); }), "Array index must be < 32000");
  EXPECT_EQ(RaisedBy([&] { RunReal(Code(Assembler().PushInt(-1).Break(-1))); }), "Array index must be positive");
  EXPECT_EQ(RaisedBy([&] { RunReal(Code(Assembler().Break(1))); }), "Unhandled break instruction 00000001");

  // -6 before and after -7 pushes 0 then 1: stored into two locals and read back as 10 * a + b.
  CCode* statics = Code(Assembler()
                            .Break(-6)
                            .PopVar(Scope_Local, 1, kInt, kInt)
                            .Break(-7)
                            .Break(-6)
                            .PopVar(Scope_Local, 2, kInt, kInt)
                            .Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(1)
                            .Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(2)
                            .Call(AddId(), 2)
                            .Ret());
  EXPECT_EQ(RunReal(statics), 1.0);  // 0 + 1
}

TEST_F(VMTest, PrepareNestedGrowsAndMakesInnerArrays) {
  int obj = AddObject("o");
  Link();
  CInstance* self = Add(obj);
  RValue empty;
  empty.pRefArray = ARRAY_RefAlloc();
  empty.flags = 0;
  empty.kind = VALUE_ARRAY;
  Variable_SetValue_Direct(self, 100001, ARRAY_INDEX_NO_INDEX, &empty);
  FREE_RValue(&empty);
  // a[3] prepared, then 5 written into its element 0 through the reference.
  OwnedRValue r;
  Assembler a;
  PushReal(a, 5, 6);
  Run(Code(a.PushVar(Scope_Self, 100001)
               .PushInt(3)
               .Break(-4)
               .PushInt(0)
               .Break(-3)),
      r, self);
  OwnedRValue v;
  ASSERT_TRUE(Variable_GetValue_Direct(self, 100001, ARRAY_INDEX_NO_INDEX, &v, false, false));
  ASSERT_EQ(RValue_Kind(&v), VALUE_ARRAY);
  EXPECT_EQ(v.pRefArray->m_length, 4);
  RValue* inner = &v.pRefArray->m_pArray[3];
  ASSERT_EQ(RValue_Kind(inner), VALUE_ARRAY);
  EXPECT_EQ(inner->pRefArray->m_length, 1);
  EXPECT_EQ(inner->pRefArray->m_pArray[0].val, 5.0);
}

}  // namespace
