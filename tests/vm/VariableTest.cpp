// Variable reads and stores across scopes, their error texts, and the extended break operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VMFixture.h"
#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "core/ObjectProperties.h"
#include "core/ScriptConversion.h"
#include "core/ScriptException.h"
#include "run/VariableScope.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

// argumentN, by the built-in table's layout (argument, then argument0, argument1, ...).
int ArgumentId(int n) { return g_nStartGlobalVariables + 2 + n; }

TEST_F(VMTest, ReadErrorsNameTheVariable) {
  int obj = AddObject("o");
  Link();
  CInstance* self = Add(obj);
  OwnedRValue r;
  // A struct as self: instances give their variables a cell when they are made.
  QZObjectBase* someStruct = QZAllocLocalStackNew(0);
  std::string missing = RaisedBy([&] { Run(Code(Assembler().PushVar(Scope_Self, 100001).Ret()), r, someStruct); });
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
  EXPECT_EQ(RunReal(Code(Assembler().PushValue(6).PopVar(Scope_Local, 3).Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(3).Ret())), 6.0);

  for (int scope : {-3, -4, -14}) {
    std::string message = RaisedBy([&] { Run(Code(Assembler().PushValue(1).PopVar(scope, 100001)), r, self); });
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
  a.PushValue(1.9).PushVar(Scope_Self, 100001).PushVar(Scope_Indexed, 0).Ret();
  EXPECT_EQ(RunReal(Code(a), self), 20.0);
}

// A property's getter answering 42.
RValue& MemberAnswer(QZObjectBase*, QZObjectBase*, RValue& result, int, RValue**) {
  result = Real(42);
  return result;
}

TEST_F(VMTest, ReadsAMemberOfAnObjectOnTheStack) {
  // o.v with o the frame's argument 0: the object's own cell, else its prototype's; a property
  // object answers through its getter; an unset or missing variable is an error.
  constexpr int kV = 100001;
  QZObjectBase* proto = QZAllocLocalStackNew(0);
  RValue protoValue = Real(7);
  SET_RValue(proto->InternalGetQZVar(kV), &protoValue, proto, ARRAY_INDEX_NO_INDEX);
  QZObjectBase* method = QZAllocLocalStackNew(0);
  auto make = [&](const std::function<void(QZObjectBase*)>& fill) {
    QZObjectBase* o = QZAllocLocalStackNew(0);
    fill(o);
    return o;
  };
  auto set = [](QZObjectBase* o, RValue v) {
    SET_RValue(o->InternalGetQZVar(kV), &v, o, ARRAY_INDEX_NO_INDEX);
    FREE_RValue(&v);
  };
  struct Case {
    const char* what;
    QZObjectBase* obj;
    const char* result;  // the result's text, or the start of the error
  } cases[] = {
      {"an own number", make([&](QZObjectBase* o) { set(o, Real(5)); }), "5"},
      {"an own string", make([&](QZObjectBase* o) {
         RValue text = TextValue("text");
         set(o, text);
       }), "text"},
      {"an own object", make([&](QZObjectBase* o) { set(o, ObjectValue(method)); }), "object"},
      {"the prototype's", make([&](QZObjectBase* o) { o->m_pPrototype = proto; }), "7"},
      {"an own cell before the prototype's", make([&](QZObjectBase* o) {
         o->m_pPrototype = proto;
         set(o, Real(6));
       }), "6"},
      {"a property", make([&](QZObjectBase* o) {
         RValue_AssignProperty(o->InternalGetQZVar(kV), o, MemberAnswer, nullptr);
       }), "42"},
      {"an unset cell", make([&](QZObjectBase* o) { o->InternalGetQZVar(kV); }), "Variable "},
      {"an unset cell before the prototype's", make([&](QZObjectBase* o) {
         o->m_pPrototype = proto;
         o->InternalGetQZVar(kV);
       }), "Variable "},
      {"no variable", make([](QZObjectBase*) {}), "Variable "},
  };
  CCode* code = Code(Assembler().PushVar(Scope_Argument, ArgumentId(0)).PushVar(Scope_StackTop, kV).Ret());
  for (const Case& c : cases) {
    OwnedRValue r;
    RValue args[1] = {ObjectValue(c.obj)};
    std::string error = RaisedBy([&] { Run(code, r, nullptr, 1, args); });
    std::string got = error;
    if (error.empty()) {
      if (RValue_Kind(&r) == VALUE_OBJECT) {
        got = r.pObj == method ? "object" : "another object";
      } else {
        OwnedRValue text;
        F_JS_ToString(text, r);
        got = RValue_GetText(&text) != nullptr ? RValue_GetText(&text) : "";
      }
    }
    EXPECT_EQ(got.rfind(c.result, 0), 0u) << c.what << ": " << got;
  }
  for (const Case& c : cases) QZObjectBase::Free(c.obj, false);
  QZObjectBase::Free(proto, false);
  QZObjectBase::Free(method, false);
}

TEST_F(VMTest, PopNullOfAnUnsetItemRaises) {
  // The reference error becomes the pending thrown value (no try block takes it here).
  JS_SetupStandardBuiltinFunctionPrototype();
  RaisedBy([&] { Exec(Code(Assembler().Call(UnsetId(), 0).PopNull())); });
  ASSERT_EQ(RValue_Kind(&g_exceptionVar), VALUE_OBJECT);
  OwnedRValue message;
  F_JS_Object_Get(g_exceptionVar.pObj, &message, "message");
  ASSERT_EQ(RValue_Kind(&message), VALUE_STRING);
  EXPECT_STREQ(RValue_GetText(&message), "DoPopNull : Could not find variable");
  ScriptException_Reset();
}

TEST_F(VMTest, BreakOperations) {
  EXPECT_EQ(RaisedBy([&] { Exec(Code(Assembler().PushInt(31999).Break(-1).PopNull(kInt))); }), "");
  EXPECT_EQ(RaisedBy([&] { Exec(Code(Assembler().PushInt(32000).Break(-1))); }), "Array index must be < 32000");
  EXPECT_EQ(RaisedBy([&] { Exec(Code(Assembler().PushInt(-1).Break(-1))); }), "Array index must be positive");
  EXPECT_EQ(RaisedBy([&] { Exec(Code(Assembler().Break(1))); }), "Unhandled break instruction 00000001");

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
  SetNewArray(self, 100001);
  // a[3] prepared, then 5 written into its element 0 through the reference.
  OwnedRValue r;
  Assembler a;
  a.PushValue(5);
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
  // The stack's reference to the array went when it became a reference to the element.
  EXPECT_EQ(v.pRefArray->m_refCount, 2);

  // An array only the stack holds (its variable was overwritten) lives until the write is done
  // (a fault here shows under AddressSanitizer).
  SetNewArray(self, 100002);
  Assembler temporary;
  temporary.PushValue(5).PushVar(Scope_Self, 100002).PushValue(0).PopVar(Scope_Self, 100002);
  Run(Code(temporary.PushInt(3).Break(-4).PushInt(0).Break(-3)), r, self);
  EXPECT_FALSE(Code_Error_Occured);
}

// A delete (source type 8) of variable varId through a fixed scope.
Assembler& Delete(Assembler& a, int scope, int varId) { return a.PopVar(scope, varId, 8, kVar); }

TEST_F(VMTest, ScopeChainReadsStoresAndDeletes) {
  // Two scope objects, inner then outer: the outer holds 100001 (deletable) and 100003 (not).
  QZObjectBase* inner = QZAllocLocalStackNew(4);
  QZObjectBase* outer = QZAllocLocalStackNew(4);
  inner->m_pPrototype = outer;
  RValue five = Real(5);
  five.flags = RVALUE_FLAG_CONFIGURABLE;
  SET_RValue(outer->InternalGetQZVar(100001), &five, outer, ARRAY_INDEX_NO_INDEX);
  outer->InternalGetQZVar(100001)->flags = RVALUE_FLAG_CONFIGURABLE;
  SET_RValue(outer->InternalGetQZVar(100003), &five, outer, ARRAY_INDEX_NO_INDEX);
  outer->InternalGetQZVar(100003)->flags = 0;
  g_pScopeHead = inner;

  EXPECT_EQ(RunReal(Code(Assembler().PushVar(Scope_Chain, 100001).Ret())), 5.0);
  // A store reaches the holder; a variable nobody holds is made in the innermost, deletable.
  Exec(Code(Assembler().PushValue(8).PopVar(Scope_Chain, 100001).PushValue(9).PopVar(Scope_Chain, 100002)));
  EXPECT_EQ(outer->InternalReadQZVar(100001)->val, 8.0);
  ASSERT_NE(inner->InternalReadQZVar(100002), nullptr);
  EXPECT_EQ(inner->InternalReadQZVar(100002)->val, 9.0);
  EXPECT_EQ(inner->InternalReadQZVar(100002)->flags, 7u);

  struct Case {
    int varId;
    double result;
  } cases[] = {{100001, 1.0}, {100003, 0.0}, {100009, 1.0}};
  for (const Case& c : cases) {
    Assembler a;
    EXPECT_EQ(RunReal(Code(Delete(a, Scope_Chain, c.varId).Ret())), c.result) << c.varId;
  }
  EXPECT_EQ(RValue_Kind(outer->InternalReadQZVar(100001)), VALUE_UNSET);
  EXPECT_EQ(outer->InternalReadQZVar(100003)->val, 5.0);
  // A read nobody answers leaves the value unset: the not-set error.
  std::string missing = RaisedBy([&] { Exec(Code(Assembler().PushVar(Scope_Chain, 100001).Ret())); });
  EXPECT_NE(missing.find("not set before reading it"), std::string::npos) << missing;

  g_pScopeHead = nullptr;
  QZObjectBase::Free(inner, false);
  QZObjectBase::Free(outer, false);
}

TEST_F(VMTest, DeleteForms) {
  // -10 on a struct asks the struct's delete hook: its property goes, a second delete of a missing
  // one is also true; an array target deletes nothing.
  QZObjectBase* s = QZAllocLocalStackNew(0);
  s->SetDefaultPropertyHooks();
  s->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  RValue one = Real(1);
  JS_Object_Put(s, &one, "a", false);
  OwnedRValue there;
  F_JS_Object_Get(s, &there, "a");
  ASSERT_EQ(REAL_RValue(&there), 1.0);
  RValue args[2] = {};  // reals, so the string made into the first frees nothing
  QZCreateString(&args[0], "a");
  args[1] = ObjectValue(s);
  auto deleteIndexed = [&] {
    Assembler a;
    a.PushVar(Scope_Argument, ArgumentId(0)).PushVar(Scope_Argument, ArgumentId(1));
    return Code(Delete(a, Scope_Indexed, 0).Ret());
  };
  OwnedRValue r;
  Run(deleteIndexed(), r, nullptr, 2, args);
  EXPECT_EQ(RValue_Kind(&r), VALUE_BOOL);
  EXPECT_EQ(r.val, 1.0);
  OwnedRValue gone;
  F_JS_Object_Get(s, &gone, "a");
  EXPECT_NE(RValue_Kind(&gone), VALUE_REAL);
  FREE_RValue(&args[1]);
  CreateArray(&args[1], 1, 2.0);
  OwnedRValue onArray;
  Run(deleteIndexed(), onArray, nullptr, 2, args);
  EXPECT_EQ(onArray.val, 0.0);
  EXPECT_EQ(args[1].pRefArray->m_length, 1);
  FREE_RValue(&args[0]);
  FREE_RValue(&args[1]);

  // -13 always false; -12 with no locals object holding the variable reports the failed set.
  Assembler outerArg;
  EXPECT_EQ(RunReal(Code(Delete(outerArg, Scope_OuterArgument, 0).Ret())), 0.0);
  Assembler outerLocal;
  std::string message = RaisedBy([&] { Exec(Code(Delete(outerLocal, Scope_OuterLocal, 100004).Ret())); });
  EXPECT_EQ(message.rfind("Pop :: Execution Error - Variable set failed", 0), 0u) << message;
  QZObjectBase::Free(s, false);
}

}  // namespace
