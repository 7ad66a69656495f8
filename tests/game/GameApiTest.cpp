// The game code's helper layer in process: records bound by name, variables of self, of another
// object's instance and of the global object, a with-statement over an object's instances, and a
// built-in called through the index it was bound to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameApi.h"
#include "core/Function.h"
#include "core/InstanceSource.h"
#include "run/Binding.h"
#include "run/DataFile.h"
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
    InstanceFixture::SetUp();
    FINALIZE_Code_Function();
    Instance_InstallSource();
    // Other built-ins first, so the test's own does not sit at index 0.
    Function_Add("test_first", F_TestTwice, 0, false);
    Function_Add("test_twice", F_TestTwice, 1, false);
    Function_Add("random", F_TestRandom, 1, false);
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
    InstanceSource_Reset();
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

}  // namespace
