// script_execute and script_execute_ext calling a built-in by its index: which arguments arrive,
// and the range check of the array's start offset.
#include <gtest/gtest.h>

#include <vector>

#include "core/Function.h"
#include "run/Function_Resource.h"
#include "support/BuiltinCall.h"

using builtin_call::Array;
using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Num;

namespace {

// Arguments seen by the last probe call; tests seed it with -1 so an unchanged value shows the
// probe never ran.
std::vector<double> g_received;

// Records its arguments and answers their count.
void F_Probe(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  g_received.clear();
  for (int i = 0; i < argc; ++i) g_received.push_back(args[i].val);
  // Answers argc, so the call's result equals the number of arguments that arrived.
  Result_Real(result, argc);
}

int ProbeId() {
  int id = -1;
  // The table may have been emptied by other tests, so the resource family is registered again
  // when script_execute_ext is missing.
  if (!Code_Function_Find("script_execute_ext", &id)) InitResourceFunctions();
  if (!Code_Function_Find("test_probe", &id)) {
    // A count of -1 lets the probe take any number of arguments.
    Function_Add("test_probe", F_Probe, -1, false);
    Code_Function_Find("test_probe", &id);
  }
  return id;
}

TEST(ScriptExecute, ExtPassesTheElementsFromTheOffsetUpToTheCount) {
  const double probe = ProbeId();
  struct Case {
    std::vector<RValue> extra;  // offset and count
    std::vector<double> received;
  };
  std::vector<Case> cases;
  // Offset 1 passes 20, 30; offset 3, equal to the length, passes nothing; count 10 from 0 is cut
  // to the three elements; offset 1 count 1 passes 20; count -2 passes nothing. The call returns
  // each case's element count.
  cases.push_back({{Num(1)}, {20, 30}});
  cases.push_back({{Num(3)}, {}});
  cases.push_back({{Num(0), Num(10)}, {10, 20, 30}});
  cases.push_back({{Num(1), Num(1)}, {20}});
  cases.push_back({{Num(0), Num(-2)}, {}});
  for (Case& c : cases) {
    std::vector<RValue> args = {Num(probe), Array({10, 20, 30})};
    for (RValue& v : c.extra) args.push_back(v);
    g_received = {-1};
    EXPECT_EQ(CallNum("script_execute_ext", args), static_cast<double>(c.received.size()));
    EXPECT_EQ(g_received, c.received);
  }
  // Without an offset every element is passed; script_execute passes its own arguments.
  CallNum("script_execute_ext", {Num(probe), Array({1, 2})});
  EXPECT_EQ(g_received, (std::vector<double>{1, 2}));
  CallNum("script_execute", {Num(probe), Num(7), Num(8)});
  EXPECT_EQ(g_received, (std::vector<double>{7, 8}));
}

TEST(ScriptExecute, ExtRefusesAnOffsetOutsideTheArrayAndANonArray) {
  const double probe = ProbeId();
  builtin_call::Errors errors;
  g_received = {-1};
  Call("script_execute_ext", {Num(probe), Array({10, 20, 30}), Num(4)});
  // Offsets 4 and -1 fall outside 0..3; 3 itself, the length, is accepted as the cases above show.
  EXPECT_TRUE(errors.Reported("array base offset 4 is out of range 0..3"));
  Call("script_execute_ext", {Num(probe), Array({10, 20, 30}), Num(-1)});
  EXPECT_TRUE(errors.Reported("array base offset -1 is out of range 0..3"));
  Call("script_execute_ext", {Num(probe), Num(5)});
  EXPECT_TRUE(errors.Reported("script_execute_ext : argument 2 is not an array"));
  EXPECT_EQ(g_received, (std::vector<double>{-1}));  // the probe never ran
  // The index passed here is expected to reach no function, which reports the missing script.
  Call("script_execute", {Num(100077)});
  EXPECT_TRUE(errors.Reported("Trying to execute non-existing script."));
}

}  // namespace
