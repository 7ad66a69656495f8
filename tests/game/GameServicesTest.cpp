// The game's small service scripts in process, with the runner's real maths, random, array and
// data-structure built-ins: rounding to a multiple, polar and cartesian offsets, distinct random
// numbers, the legacy object depths and particle globals, the display lines and a wrong argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameApi.h"
#include "GameWorld.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "data/DS_Tables.h"
#include "run/Binding.h"
#include "run/DataFile.h"
#include "run/Function_Game.h"
#include "support/InstanceFixture.h"

namespace {

const kql::Global partType("__part_type");
const kql::Global partEmit("__part_emit");
const kql::Global partSyst("__part_syst");
const kql::Global id2Depth("__objectID2Depth");
const kql::Builtin dsListCreate("ds_list_create");
const kql::Builtin dsListAdd("ds_list_add");
const kql::Builtin dsListClear("ds_list_clear");

class GameServices : public InstanceFixture {
 protected:
  // The runner's tables are rebuilt in this order: built-ins are registered first, then the
  // binding tables are filled, then the variable tables are sized from the counts that filling
  // produced, and only then is the compiled code bound. A fresh global struct is made for each
  // test.
  void SetUp() override {
    // The test builds the runner's tables itself: the game world other tests run ends first.
    GameWorld_End();
    InstanceFixture::SetUp();
    FINALIZE_Code_Function();
    Instance_InstallSource();
    InitGameFunctions();
    InitMathFunctions();
    InitDataStructuresFunctions();
    // Each test starts from a zeroed SLLVMVars, so counts left by an earlier fill never carry
    // over.
    delete g_pLLVMVars;
    g_pLLVMVars = new SLLVMVars{};
    kql::FillBindingTables(g_pLLVMVars);
    Code_Variable_Init(g_pLLVMVars->nGlobalVariables, g_pLLVMVars->nInstanceVariables, 0);
    BindCompiledCode();
    g_pGlobal = QZObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  }
  // Undoes SetUp before the base fixture tears down its instances.
  void TearDown() override {
    delete g_pLLVMVars;
    g_pLLVMVars = nullptr;
    g_pGlobal = nullptr;
    FINALIZE_Code_Function();
    InstanceFixture::TearDown();
  }

  // Runs a script with no self or other instance, as a free-standing service call.
  template <typename... A>
  kql::Value Run(PFUNC_SCRIPT fn, const A&... args) {
    return kql::Self(nullptr, nullptr).script(fn, args...);
  }
  // The elements of an array value as numbers.
  static std::vector<double> Numbers(const kql::Value& array) {
    std::vector<double> out;
    EXPECT_EQ(VALUE_ARRAY, array.kind & MASK_KIND_RVALUE);
    if ((array.kind & MASK_KIND_RVALUE) != VALUE_ARRAY) return out;
    for (int i = 0; i < array.pRefArray->m_length; ++i) out.push_back(kql::Num(*array[i]));
    return out;
  }
};

// round_n sends halves to the even multiple: 5/2 = 2.5 gives 4 and 7/2 = 3.5 gives 8.
// Cartesian_To_dPolar returns the squared length first, so (3, 4) gives 3² + 4² = 25.
TEST_F(GameServices, MathsUtilities) {
  struct Case {
    const char* what;
    kql::Value got;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"round_n(10.4, 1)", Run(kql_Script_round_n, 10.4, 1), {10}},
      {"round_n(5, 2)", Run(kql_Script_round_n, 5, 2), {4}},
      {"round_n(7, 2)", Run(kql_Script_round_n, 7, 2), {8}},
      {"round_n(3, 0.5)", Run(kql_Script_round_n, 3, 0.5), {3}},
      {"round_n(0.7, 0.5)", Run(kql_Script_round_n, 0.7, 0.5), {0.5}},
      {"dPolar_To_Cartesian(10, 90)", Run(kql_Script_dPolar_To_Cartesian, 10, 90), {0, 10}},
      {"dPolar_To_Cartesian(10, 180)", Run(kql_Script_dPolar_To_Cartesian, 10, 180), {-10, 0}},
      {"Cartesian_To_dPolar(3, 4)", Run(kql_Script_Cartesian_To_dPolar, 3, 4), {25, 53.130102354}},
      {"Cartesian_To_dPolar(-1, 0)", Run(kql_Script_Cartesian_To_dPolar, -1, 0), {1, 180}},
      {"Cartesian_To_dPolar(0, -2)", Run(kql_Script_Cartesian_To_dPolar, 0, -2), {4, 360}},
      {"Cartesian_To_dPolar(0, 2)", Run(kql_Script_Cartesian_To_dPolar, 0, 2), {4, 0}},
      {"Cartesian_To_dPolar(1.5, 0)", Run(kql_Script_Cartesian_To_dPolar, 1.5, 0), {2, 0}},
  };
  for (const Case& c : cases) {
    // A scalar result is wrapped as a one-element vector, so scalar and array results are compared
    // the same way.
    std::vector<double> got =
        (c.got.kind & MASK_KIND_RVALUE) == VALUE_ARRAY ? Numbers(c.got) : std::vector<double>{kql::Num(c.got)};
    ASSERT_EQ(c.want.size(), got.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(c.want[i], got[i], 1e-6) << c.what << " [" << i << "]";
  }
  // The squared length is a 64-bit integer.
  kql::Value polar = Run(kql_Script_Cartesian_To_dPolar, 3, 4);
  // Only the kind is checked here, because the loop above compares values alone.
  EXPECT_EQ(VALUE_INT64, polar[0]->kind & MASK_KIND_RVALUE);
}

// The script's output is random, so each shape is tried 20 times. With (4, 5) the five numbers
// must be exactly 0 to 4 inclusive.
TEST_F(GameServices, MultipleRandomNumbersAreDistinctAndAlwaysEnd) {
  for (int round = 0; round < 20; ++round) {
    std::vector<double> all = Numbers(Run(kql_Script_GetMultipleRandomNumbers, 4, 5));
    std::sort(all.begin(), all.end());
    EXPECT_EQ((std::vector<double>{0, 1, 2, 3, 4}), all);
    std::vector<double> three = Numbers(Run(kql_Script_GetMultipleRandomNumbers, 9, 3));
    ASSERT_EQ(3u, three.size());
    EXPECT_TRUE(three[0] != three[1] && three[1] != three[2] && three[0] != three[2]);
    // Each number must be a whole number in 0..9.
    for (double d : three) EXPECT_TRUE(d >= 0 && d <= 9 && d == std::floor(d));
  }
  EXPECT_EQ(1u, Numbers(Run(kql_Script_GetMultipleRandomNumbers, 6, 1)).size());
  // More than there are: every number once; none asked for, or no numbers at all: an empty array.
  std::vector<double> capped = Numbers(Run(kql_Script_GetMultipleRandomNumbers, 3, 9));
  std::sort(capped.begin(), capped.end());
  EXPECT_EQ((std::vector<double>{0, 1, 2, 3}), capped);
  // A fractional count still yields one number.
  EXPECT_EQ(1u, Numbers(Run(kql_Script_GetMultipleRandomNumbers, 0, 0.5)).size());
  EXPECT_TRUE(Numbers(Run(kql_Script_GetMultipleRandomNumbers, 5, 0)).empty());
  // A negative upper bound gives no numbers.
  EXPECT_TRUE(Numbers(Run(kql_Script_GetMultipleRandomNumbers, -1, 3)).empty());
}

// A one-element list must always give that element, and a cleared list must give undefined rather
// than an error.
TEST_F(GameServices, RandomListMemberOfOneElementListAndEmptyList) {
  kql::Self s(nullptr, nullptr);
  kql::Value list = s.call(dsListCreate);
  s.call(dsListAdd, list, 42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(42.0, kql::Num(Run(kql_Script_randomDsListMember, list)));
  s.call(dsListClear, list);
  kql::Value none = Run(kql_Script_randomDsListMember, list);
  EXPECT_EQ(VALUE_UNDEFINED, none.kind & MASK_KIND_RVALUE);
}

TEST_F(GameServices, ParticleGlobalsHoldSixteenEmptySlots) {
  // The init script fills the particle globals before they are read.
  Run(kql_Script___init_action);
  kql::Self s(nullptr, nullptr);
  EXPECT_EQ(-1.0, kql::Num(s.global(partSyst)));
  for (const kql::Global* g : {&partType, &partEmit}) {
    std::vector<double> slots = Numbers(s.global(*g));
    EXPECT_EQ(std::vector<double>(16, -1.0), slots) << g->name();
  }
}

// Only three indices are written. An unwritten index inside the array (2), an index past its end
// (134) and a negative index must all read as depth 0.
TEST_F(GameServices, ObjectDepthsComeFromTheTable) {
  // The table as the start-up script leaves it with the game's object numbers.
  kql::Self s(nullptr, nullptr);
  s.setGlobal(id2Depth, kql::Array(std::initializer_list<double>{}));
  // Writing index 51 into the empty array grows it.
  s.setGlobalAt(id2Depth, 51, 0.0);
  s.setGlobalAt(id2Depth, 121, 0.0);
  s.setGlobalAt(id2Depth, 133, 1000.0);
  const std::pair<double, double> cases[] = {{133, 1000}, {51, 0}, {2, 0}, {134, 0}, {-1, 0}};
  for (const auto& [object, depth] : cases)
    EXPECT_EQ(depth, kql::Num(Run(kql_Script_object_get_depth, object))) << object;
}

TEST_F(GameServices, DisplayLineForAnUnknownSelectorIsEmpty) {
  // An out-of-range number, a negative number, a string and undefined are each expected to give an
  // empty string, not an error.
  for (const kql::Value& which : {kql::Real(5), kql::Real(-1), kql::Text("1"), kql::Value()}) {
    kql::Value text = Run(kql_Script_display_write_specs, which);
    ASSERT_EQ(VALUE_STRING, text.kind & MASK_KIND_RVALUE);
    EXPECT_STREQ("", text.pRefString->m_thing);
  }
}

TEST_F(GameServices, WrongKindOfArgumentIsARuntimeError) {
  // RaisedBy yields the message of the runtime error the call raised. A non-empty message means
  // the script rejected a wrong kind of argument or a missing one.
  EXPECT_NE("", RaisedBy([&] { Run(kql_Script_round_n, "five", 2); }));
  EXPECT_NE("", RaisedBy([&] { Run(kql_Script_round_n); }));
  EXPECT_NE("", RaisedBy([&] { Run(kql_Script_dPolar_To_Cartesian, "far", 90); }));
  EXPECT_NE("", RaisedBy([&] { Run(kql_Script_Cartesian_To_dPolar, kql::Value(), 1); }));
}

}  // namespace
