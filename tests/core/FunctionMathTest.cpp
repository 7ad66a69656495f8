// The maths family: registration order and the numeric built-ins' edge cases, called by name
// through the built-in table.
#include <cmath>
#include <limits>

#include "core/BuiltinTestUtil.h"
#include "core/Function_Math.h"

namespace {

using FunctionMath = BuiltinTest;

TEST_F(FunctionMath, RegistersTheFamilyInOrder) {
  // These names must sit at the start of the table in exactly this order. The landmarks are fixed
  // table positions, so adding or moving a registration earlier in the table shifts them.
  const char* expected[] = {"is_bool", "is_real", "is_numeric", "is_string", "is_array", "is_undefined", "is_int32",
                            "is_int64", "is_ptr", "is_vec3", "is_vec4", "is_matrix", "is_struct", "qzAsm", "method",
                            "method_get_index", "method_get_self", "is_method", "is_nan", "is_infinity", "typeof",
                            "instanceof", "array_length"};
  // At least 138 entries, so the landmark at index 137 is within the table.
  ASSERT_GE(the_numb, 138);
  for (int i = 0; i < static_cast<int>(sizeof expected / sizeof expected[0]); ++i)
    EXPECT_STREQ(expected[i], the_functions[i].f_name) << i;
  // Landmarks further on: the random family, the maths rows, strings, geometry, weak references.
  EXPECT_STREQ("@@array_set_owner@@", the_functions[43].f_name);
  EXPECT_STREQ("random", the_functions[44].f_name);
  EXPECT_STREQ("abs", the_functions[52].f_name);
  EXPECT_STREQ("lerp", the_functions[88].f_name);
  EXPECT_STREQ("real", the_functions[89].f_name);
  EXPECT_STREQ("string_hash_to_newline", the_functions[120].f_name);
  EXPECT_STREQ("point_distance", the_functions[121].f_name);
  EXPECT_STREQ("angle_difference", the_functions[134].f_name);
  EXPECT_STREQ("weak_ref_any_alive", the_functions[137].f_name);
  EXPECT_EQ(-1, the_functions[137].f_argnumb);
  EXPECT_EQ(1, the_functions[134].f_argnumb);  // registered with 1, reads two
}

TEST_F(FunctionMath, UnaryAndAggregateResults) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::initializer_list<QZRValue> args;
    double expected;
  };
  // Halves round to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. A NaN rounds to the int64
  // minimum. sign gives -1 for NaN and 0 for negative zero. arcsin accepts an input just past 1
  // and returns pi/2. median of 1..4 gives the upper middle, 3. Empty median, mean and max give 0.
  const Case cases[] = {
      {"round", {Real(2.5)}, 2},
      {"round", {Real(3.5)}, 4},
      {"round", {Real(-2.5)}, -2},
      {"round", {Real(nan)}, -9223372036854775808.0},
      {"sign", {Real(nan)}, -1},
      {"sign", {Real(-0.0)}, 0},
      {"frac", {Real(-2.25)}, -0.25},
      {"sin", {Real(3.141592653589793)}, 0},
      {"cos", {Real(0)}, 1},
      {"arcsin", {Real(1.000001)}, 1.5707963267948966},
      {"darccos", {Real(-1)}, 180},
      {"log2", {Real(8)}, 3},
      {"median", {Real(1), Real(2), Real(3), Real(4)}, 3},
      {"median", {Real(5)}, 5},
      {"median", {}, 0},
      {"mean", {}, 0},
      {"mean", {Real(1), Real(2)}, 1.5},
      {"max", {}, 0},
      {"clamp", {Real(5), Real(0), Real(3)}, 3},
      {"clamp", {Real(-1), Real(0), Real(3)}, 0},
      {"clamp", {Real(1), Real(4), Real(3)}, 3},
      {"lerp", {Real(10), Real(20), Real(0.25)}, 12.5},
      {"point_distance", {Real(0), Real(0), Real(3), Real(4)}, 5},
      {"point_direction", {Real(0), Real(0), Real(1), Real(0)}, 0},
      {"point_direction", {Real(0), Real(0), Real(0), Real(1)}, 270},
      {"point_direction", {Real(0), Real(0), Real(0), Real(-1)}, 90},
      {"point_direction", {Real(0), Real(0), Real(-1), Real(0)}, 180},
      {"point_direction", {Real(0), Real(0), Real(0), Real(0)}, 0},
      {"lengthdir_x", {Real(10), Real(90)}, 0},
      {"lengthdir_y", {Real(10), Real(90)}, -10},
      {"angle_difference", {Real(10), Real(350)}, 20},
      {"angle_difference", {Real(350), Real(10)}, -20},
      {"angle_difference", {Real(0), Real(180)}, -180},
      {"dot_product_3d", {Real(1), Real(2), Real(3), Real(4), Real(5), Real(6)}, 32},
  };
  // EXPECT_EQ demands exact equality, so each result must match bit for bit. When clamp's lower
  // bound exceeds its upper, as in (1,4,3), the result is 3. Directions grow clockwise with y
  // pointing down: (0,1) gives 270 and the zero vector gives 0. angle_difference(10,350) is 20 and
  // (0,180) is -180. The dot product is 4+10+18=32.
  for (const Case& c : cases) EXPECT_EQ(c.expected, Num(c.name, c.args)) << c.name;

  // The logarithm of 1000 in base 10 is a quotient of two inexact logs, hence the tolerant
  // comparison.
  EXPECT_DOUBLE_EQ(3.0, Num("logn", {Real(10), Real(1000)}));
  // sqrt of negative zero is not a domain error and keeps the sign.
  QZRValue minusZero = Call("sqrt", {Real(-0.0)});
  EXPECT_TRUE(std::signbit(minusZero.val));
  // Single precision shows: cos(1) is the float cosine widened.
  EXPECT_EQ(static_cast<double>(cosf(1.0f)), Num("cos", {Real(1)}));
}

TEST_F(FunctionMath, MinAndMaxReturnTheArgumentItself) {
  QZRValue one32;
  one32.v32 = 1;
  one32.kind = VALUE_INT32;
  // min and max return one of the arguments with its own kind. Here min picks the int32 among
  // equal values, and max returns the string "7" as it was given.
  QZRValue r = Call("min", {Real(3), one32, Real(1.0)});
  EXPECT_EQ(static_cast<uint32_t>(VALUE_INT32), r.kind);  // the first of the equal values
  QZRValue s = Call("max", {Str("7"), Real(2)});
  EXPECT_EQ("7", Text(s));
}

TEST_F(FunctionMath, DomainErrors) {
  EXPECT_EQ("Error in function arcsin().", Raised("arcsin", {Real(1.1)}));
  EXPECT_EQ("Error in function arccos().", Raised("arccos", {Real(-1.5)}));
  // darcsin reports its error under arcsin's name.
  EXPECT_EQ("Error in function arcsin().", Raised("darcsin", {Real(2)}));
  EXPECT_EQ("Cannot apply sqrt to negative number.", Raised("sqrt", {Real(-4)}));
  EXPECT_EQ("Cannot apply sqrt to NaN", Raised("sqrt", {Real(std::nan(""))}));
  // With errors suppressed, sqrt returns a fallback value instead of raising.
  g_fSuppressErrors = true;
  EXPECT_EQ(0.0, Num("sqrt", {Real(-4)}));  // the fallback result
}

TEST_F(FunctionMath, EpsilonRules) {
  // The default epsilon is 0.00001. Setting 0, or later -0.5, leaves 1e-11 in place, and under
  // that epsilon sin(pi) still reads exactly 0. A value of 0.25 is stored as given.
  EXPECT_EQ(0.00001, Num("math_get_epsilon", {}));
  Call("math_set_epsilon", {Real(0)});
  EXPECT_EQ(1e-11, g_KQLMathEpsilon);
  EXPECT_EQ(0.0, Num("sin", {Real(3.141592653589793)}));
  Call("math_set_epsilon", {Real(1)});
  Call("math_set_epsilon", {Real(-0.5)});
  EXPECT_EQ(1e-11, g_KQLMathEpsilon);
  Call("math_set_epsilon", {Real(0.25)});
  EXPECT_EQ(0.25, Num("math_get_epsilon", {}));
}

TEST_F(FunctionMath, CompiledCodeEntriesFollowTheBuiltIns) {
  // The QZKQL_ entries are called directly with plain numbers. point_direction and the lengthdir
  // functions return float. min and max take a count and an array of value pointers and write into
  // r.
  EXPECT_EQ(270.0f, QZKQL_point_direction(0, 0, 0, 1));
  EXPECT_EQ(-10.0f, QZKQL_lengthdir_y(10, 90));
  EXPECT_EQ(0.0f, QZKQL_lengthdir_x(10, 90));
  EXPECT_EQ(2.0, QZKQL_abs(-2.0));
  QZRValue a(4.0), b(2.0), c(9.0);
  RValue* values[] = {&a, &b, &c};
  QZRValue r;
  QZKQL_min(r, 3, values);
  EXPECT_EQ(2.0, r.val);
  QZKQL_max(r, 3, values);
  EXPECT_EQ(9.0, r.val);
}

}  // namespace
