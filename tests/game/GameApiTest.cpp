// The game code's helper layer in process: records bound by name, variables of self, of another
// object's instance and of the global object, a with-statement over an object's instances, and a
// built-in called through the index it was bound to; structs made by a constructor with statics
// shared by all of them, and their methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameApi.h"
#include "GameWorld.h"
#include "core/CallBridge.h"
#include "core/Function.h"
#include "core/Function_JavaScript.h"
#include "run/Binding.h"
#include "run/DataFile.h"
#include "core/ScriptTable.h"
#include "support/InstanceFixture.h"

namespace {

const kql::Var hp("testHp");
const kql::Var seen("testSeen");
const kql::Global score("testScore");
const kql::Var xVar("x");
const kql::Builtin testTwice("test_twice");

int g_calls = 0;
double g_draw = 0;

void F_TestRandom(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result.kind = VALUE_REAL;
  result.flags = 0;
  result.val = g_draw;
}

void F_TestTwice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  ++g_calls;
  result.kind = VALUE_REAL;
  result.flags = 0;
  result.val = argc == 1 ? 2 * args[0].val : -1;
}

class GameApi : public InstanceFixture {
 protected:
  void SetUp() override {
    // The test builds the runner's tables itself: the game world other tests run ends first.
    GameWorld_End();
    InstanceFixture::SetUp();
    FINALIZE_Code_Function();
    Instance_InstallSource();
    // Other built-ins first, so the test's own does not sit at index 0.
    Function_Add("test_first", F_TestTwice, 0, false);
    Function_Add("test_twice", F_TestTwice, 1, false);
    Function_Add("random", F_TestRandom, 1, false);
    InitJavaScriptFunctions();
    g_calls = 0;
    delete g_pLLVMVars;
    g_pLLVMVars = new SLLVMVars{};
    kql::FillBindingTables(g_pLLVMVars);
    // The code table is this test's own: a count left by an earlier test's game must not be walked.
    g_nLLVMCodeEntries = g_pLLVMVars->pCode ? g_pLLVMVars->nCodeEntries : 0;
    Code_Variable_Init(g_pLLVMVars->nGlobalVariables, g_pLLVMVars->nInstanceVariables, 0);
    BindCompiledCode();
    g_pGlobal = QZObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  }
  void TearDown() override {
    delete g_pLLVMVars;
    g_pLLVMVars = nullptr;
    g_pGlobal = nullptr;
    FINALIZE_Code_Function();
    InstanceFixture::TearDown();
  }
};

TEST_F(GameApi, RecordsAreBoundByName) {
  EXPECT_GE(hp.id(), 100000);
  EXPECT_NE(hp.id(), seen.id());
  EXPECT_EQ(1, testTwice.index());
  // A second record of the same name shares the binding.
  kql::Var again("testHp");
  EXPECT_EQ(hp.id(), again.id());
}

TEST_F(GameApi, ReadsAndWritesAnotherObjectsInstance) {
  int player = AddObject("player");
  int enemy = AddObject("enemy");
  Link();
  CInstance* p = Add(player);
  CInstance* e = Add(enemy);
  kql::Self s(p, p);

  // By object number: the write reaches the instance, the read finds it.
  s.set(enemy, hp, 3.0);
  EXPECT_EQ(3.0, kql::Num(kql::Self(e, e).get(hp)));
  EXPECT_EQ(3.0, kql::Num(s.get(enemy, hp)));
  // By instance id, and array elements.
  s.set(e->i_id, hp, kql::Real(2));
  s.setAt(e->i_id, seen, 2, kql::Text("x"));
  EXPECT_EQ(2.0, kql::Num(s.get(enemy, hp)));
  EXPECT_STREQ("x", kql::Self(e, e).getAt(seen, 2).pRefString->m_thing);
  // Self's own variable stays apart.
  kql::Value own = s.get(hp);
  EXPECT_EQ(VALUE_UNSET, RValue_Kind(&own)) << "self has no testHp";
  // A built-in variable through the same path.
  s.set(e->i_id, xVar, 40.0);
  EXPECT_EQ(40.0f, e->i_x);
}

TEST_F(GameApi, WithVisitsEveryInstanceAndRestoresSelf) {
  int parent = AddObject("parent");
  int child = AddObject("child", parent);
  int other = AddObject("other");
  Link();
  CInstance* a = Add(parent);
  CInstance* b = Add(child);
  CInstance* c = Add(child);
  CInstance* outsider = Add(other);
  kql::Self s(outsider, nullptr);

  std::vector<CInstance*> visited;
  for (kql::With w(s, parent); w.next();) {
    visited.push_back(s.self());
    EXPECT_EQ(outsider, s.other());
    s.set(seen, s.call(testTwice, 21));
  }
  EXPECT_EQ(3u, visited.size());
  for (CInstance* inst : {a, b, c}) {
    EXPECT_NE(visited.end(), std::find(visited.begin(), visited.end(), inst));
    EXPECT_EQ(42.0, kql::Num(kql::Self(inst, inst).get(seen)));
  }
  EXPECT_EQ(outsider, s.self());
  EXPECT_EQ(nullptr, s.other());
  EXPECT_EQ(3, g_calls);

  // No instance: the body does not run.
  int empty = AddObject("empty");
  Link();
  for (kql::With w(s, empty); w.next();) ADD_FAILURE() << "ran for an object without instances";
}

TEST_F(GameApi, WithRestoresSelfWhenAnErrorUnwinds) {
  int thing = AddObject("thing");
  Link();
  Add(thing);
  CInstance* me = Add(AddObject("me"));
  kql::Self s(me, me);
  std::string message = RaisedBy([&] {
    for (kql::With w(s, thing); w.next();) QZError("stop");
  });
  EXPECT_EQ("stop", message.substr(message.size() - 4));
  EXPECT_EQ(me, s.self());
}

TEST_F(GameApi, GlobalsAndBuiltinResults) {
  CInstance* me = Add(AddObject("me"));
  kql::Self s(me, me);
  s.setGlobal(score, s.call(testTwice, 5));
  EXPECT_EQ(10.0, kql::Num(s.global(score)));
}

TEST_F(GameApi, ChancePassesWhenTheDrawIsAtMostTheProbability) {
  CInstance* me = Add(AddObject("me"));
  kql::Self s(me, me);
  struct Case {
    double draw, p;
    bool passes;
  } cases[] = {{0.25, 0.25, true}, {0.2500099, 0.25, true}, {0.2501, 0.25, false}, {0.0, 0.0, true}, {0.9, 1.0, true}};
  for (const Case& c : cases) {
    g_draw = c.draw;
    EXPECT_EQ(c.passes, s.chance(c.p)) << c.draw << " against " << c.p;
  }
}

TEST(GameApiMaths, ComparisonsUseTheMathsTolerance) {
  struct Case {
    double a, b;
    bool eq, lt, le;
  } cases[] = {
      {1.0, 1.0, true, false, true},
      {1.0, 1.000009, true, false, true},
      {1.0, 1.00002, false, true, true},
      {1.00002, 1.0, false, false, false},
      {-0.000005, 0.0, true, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.eq, kql::Eq(c.a, c.b)) << c.a << " == " << c.b;
    EXPECT_EQ(c.lt, kql::Lt(c.a, c.b)) << c.a << " < " << c.b;
    EXPECT_EQ(c.le, kql::Le(c.a, c.b)) << c.a << " <= " << c.b;
    EXPECT_EQ(c.lt, kql::Gt(c.b, c.a)) << c.b << " > " << c.a;
  }
  // div truncates toward zero.
  EXPECT_EQ(2.0, kql::Div(37.9, 16));
  EXPECT_EQ(-2.0, kql::Div(-37.9, 16));
  EXPECT_EQ(0.0, kql::Div(15, 16));
}

// ---- Constructors, statics and methods ------------------------------------------------------

const kql::Var px("testX");
const kql::Var describe("testDescribe");
int g_staticsMade = 0;

// describe(k): self's testX times 10 plus k.
QZRValue& TestDescribe(CInstance* self, CInstance* other, QZRValue& result, int argc, QZRValue** args) {
  kql::Self s(self, other);
  result = kql::Real(kql::Num(s.get(px)) * 10 + kql::Num(kql::Argument(argc, args, 0)));
  return result;
}

// Point(x): a constructor whose statics hold describe, made on its first call.
QZRValue& TestPoint(CInstance* self, CInstance* other, QZRValue& result, int argc, QZRValue** args) {
  kql::Self s(self, other);
  const kql::Statics statics(s);
  if (!statics.has(describe)) {
    ++g_staticsMade;
    statics.set(describe, kql::Function(TestDescribe));
  }
  s.set(px, kql::Argument(argc, args, 0));
  return result;
}

// The script table holds Point, marked as a constructor, as the data file's script table would.
class GameApiStructs : public GameApi {
 protected:
  void SetUp() override {
    GameApi::SetUp();
    triple_ = {"kql_Script_Point", reinterpret_cast<PFUNC_EVENT>(reinterpret_cast<void (*)()>(TestPoint)), nullptr};
    script_.m_pName = "Point";
    script_.m_pCompiled = &triple_;
    script_.m_codeIndex = static_cast<int32_t>(0x80000000u);
    items_[0] = &script_;
    names_[0] = script_.m_pName;
    saved_ = {Script_Main_items, Script_Main_names, Script_Main_number};
    Script_Main_items = items_;
    Script_Main_names = names_;
    Script_Main_number = 1;
    g_staticsMade = 0;
  }
  void TearDown() override {
    script_.m_pCompiled = nullptr;
    Script_Main_items = saved_.items;
    Script_Main_names = saved_.names;
    Script_Main_number = saved_.number;
    CallBridge_ResetScriptTable();
    CallBridge_ResetStatics();
    GameApi::TearDown();
  }
  QZCodeTriple triple_{};
  CScript script_;
  CScript* items_[1] = {};
  const char* names_[1] = {};
  struct {
    CScript** items;
    const char** names;
    int number;
  } saved_{};
};

TEST_F(GameApiStructs, ConstructedStructsShareStaticMethodsCalledWithTheStructAsSelf) {
  CInstance* me = Add(AddObject("me"));
  kql::Self s(me, me);
  const kql::Value point = s.method(TestPoint);
  const kql::Value a = s.construct(point, 3);
  const kql::Value b = s.construct(point, 4);
  ASSERT_EQ(VALUE_OBJECT, RValue_Kind(&a));
  EXPECT_EQ(1, g_staticsMade) << "the statics are made on the first call only";
  EXPECT_EQ(3.0, kql::Num(kql::Member(a, px)));
  EXPECT_EQ(4.0, kql::Num(kql::Member(b, px)));
  // The method lives on the statics, one function object for both structs, none of their own.
  EXPECT_EQ(nullptr, a.pObj->InternalReadQZVar(describe.id()));
  EXPECT_EQ(kql::Member(a, describe).pObj, kql::Member(b, describe).pObj);
  EXPECT_EQ(35.0, kql::Num(s.invoke(a, describe, 5)));
  EXPECT_EQ(41.0, kql::Num(s.invoke(b, describe, 1)));
  // A member written on one struct is that struct's alone.
  kql::SetMember(a, px, kql::Real(7));
  EXPECT_EQ(70.0, kql::Num(s.invoke(a, describe, 0)));
  EXPECT_EQ(40.0, kql::Num(s.invoke(b, describe, 0)));
  // A variable that holds no method (a number would name a built-in), and new on a function that
  // is no constructor.
  kql::SetMember(a, px, kql::Text("seven"));
  EXPECT_EQ("argument is not a method, unable to call", RaisedBy([&] { s.invoke(a, px); }));
  EXPECT_EQ("target function for 'new' must be a constructor",
            RaisedBy([&] { s.construct(kql::Function(TestDescribe)); }));
}

}  // namespace
