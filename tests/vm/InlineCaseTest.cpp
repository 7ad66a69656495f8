// The release loop runs the common cases of its hottest instructions inline, while the loop under
// an instruction cap always goes through the handlers: each program here runs both ways and must
// leave the same result, variables and error, whether its instructions hit the inline cases or
// fall back to their handlers.
#include <gtest/gtest.h>

#include <string>

#include "VMFixture.h"
#include "core/ScriptConversion.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

constexpr int kReal = 100001, kText = 100002, kArray = 100003;

Assembler& PushLocal(Assembler& a, int id) {
  return a.Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(static_cast<uint32_t>(id));
}

// What a run leaves: the result and self's variables as text, and the error raised.
std::string Outcome(const OwnedRValue& result, CInstance* self, const std::string& error) {
  std::string out = error + " |";
  auto text = [&](const RValue* v) {
    OwnedRValue s;
    if (RValue_Kind(v) == VALUE_ARRAY) return std::string("array");
    if (F_JS_ToString(s, *v) != 0) return std::string("?");
    return std::to_string(RValue_Kind(v)) + ":" + (RValue_GetText(&s) != nullptr ? RValue_GetText(&s) : "");
  };
  out += " " + text(&result);
  for (int id : {kReal, kText, kArray}) {
    RValue v;
    RValue_SetUndefined(&v);
    Variable_GetValue_Direct(self, id, ARRAY_INDEX_NO_INDEX, &v, false, false);
    out += " " + text(&v);
    FREE_RValue(&v);
  }
  return out;
}

TEST_F(VMTest, InlineCasesAgreeWithTheirHandlers) {
  int obj = AddObject("o");
  Link();
  struct Case {
    const char* what;
    Assembler code;
  };
  auto loop = [] {
    // s = 0; for (i = 0; i < 5; i = i + 1) s = s * 2 - i; return s
    Assembler a;
    a.PushValue(0).PopVar(Scope_Local, 2).PushValue(0).PopVar(Scope_Local, 1).Label("top");
    PushLocal(a, 1).PushValue(5).Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchFalse, "end");
    PushLocal(a, 2).PushValue(2).Raw(Word(kMul, kVar, kVar, 0));
    PushLocal(a, 1).Raw(Word(kSub, kVar, kVar, 0)).PopVar(Scope_Local, 2);
    PushLocal(a, 1).PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 1).Jump(kBranch, "top");
    a.Label("end");
    return PushLocal(a, 2).Ret();
  };
  Assembler localText;
  localText.PushVar(Scope_Self, kText).PopVar(Scope_Local, 1);
  PushLocal(localText, 1).Ret();
  Assembler unsetLocal;
  PushLocal(unsetLocal, 6).Ret();
  Case cases[] = {
      {"a counted loop of locals", loop()},
      {"member add", Assembler()
                         .PushVar(Scope_Self, kReal)
                         .PushValue(4)
                         .Raw(Word(kAdd, kVar, kVar, 0))
                         .PopVar(Scope_Self, kReal)
                         .PushVar(Scope_Self, kReal)
                         .Ret()},
      {"a string local", localText},
      {"a string added to a number",
       Assembler().PushVar(Scope_Self, kText).PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).Ret()},
      {"a number stored over a string", Assembler().PushValue(3).PopVar(Scope_Self, kText).PushImm(0).Ret(kInt)},
      {"a number stored over an array", Assembler().PushValue(3).PopVar(Scope_Self, kArray).PushImm(0).Ret(kInt)},
      {"an array read", Assembler().PushVar(Scope_Self, kArray).Ret()},
      {"reals against a string", Assembler()
                                     .PushVar(Scope_Self, kText)
                                     .PushValue(1)
                                     .Raw(Word(kSet, kVar, kVar, 3 << 8))
                                     .Jump(kBranchTrue, "yes")
                                     .PushImm(1)
                                     .Ret(kInt)
                                     .Label("yes")
                                     .PushImm(2)
                                     .Ret(kInt)},
      {"typed operands", Assembler().PushInt(6).PushInt(7).Raw(Word(kMul, kInt, kInt, 0)).Ret(kInt)},
      {"an unset local", unsetLocal},
      {"too few operands", Assembler().PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).Ret()},
      {"a branch with nothing to pop", Assembler().Jump(kBranchFalse, "end").Label("end")},
  };
  for (Case& c : cases) {
    CCode* code = Code(c.code);
    std::string outcomes[2];
    for (int capped = 0; capped < 2; ++capped) {
      CInstance* self = Add(obj);
      RValue v = Real(2.5);
      Variable_SetValue_Direct(self, kReal, ARRAY_INDEX_NO_INDEX, &v);
      QZCreateString(&v, "text");
      Variable_SetValue_Direct(self, kText, ARRAY_INDEX_NO_INDEX, &v);
      FREE_RValue(&v);
      SetNewArray(self, kArray);
      g_VMInstructionCap = capped != 0 ? 1000000 : 0;
      OwnedRValue r;
      std::string error = RaisedBy([&] { Run(code, r, self); });
      g_VMInstructionCap = 0;
      outcomes[capped] = Outcome(r, self, error);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << c.what;
  }
}

}  // namespace
