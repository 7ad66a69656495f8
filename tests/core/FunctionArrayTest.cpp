// The array built-ins, called by name: element access, whole-array operations in place, and
// sorting with a comparator that throws.
#include "core/BuiltinTestUtil.h"
#include "core/Function_Array.h"
#include "core/ObjectProperties.h"

namespace {

using FunctionArray = BuiltinTest;

// Join flattens an array value into comma-separated text. Strings appear as their text, nested
// arrays appear recursively in brackets, and anything else appears as val truncated to int, so a
// nested pair prints as "1,[2,3]". A value with no array behind it gives "".
std::string Join(const RValue& v) {
  std::string out;
  RefDynamicArrayOfRValue* a = v.pRefArray;
  for (int i = 0; a != nullptr && i < a->m_length; ++i) {
    const RValue* e = &a->m_pArray[i];
    if (!out.empty()) out += ",";
    if (RValue_Kind(e) == VALUE_STRING)
      out += Text(*e);
    else if (RValue_Kind(e) == VALUE_ARRAY)
      out += "[" + Join(*e) + "]";
    else
      out += std::to_string(static_cast<int>(e->val));
  }
  return out;
}

TEST_F(FunctionArray, InsertCopyAndDeleteInPlace) {
  QZRValue a = Arr({Str("p"), Str("q"), Str("r")});
  QZRValue shared = a;  // a second holder sees every change: nothing is copied on write
  // All inserted values go in at the index, ahead of the old element. Inserting x and y at 1 into
  // p,q,r gives p,x,y,q,r, and shared sees the same result.
  Call("array_insert", {a, Real(1), Str("x"), Str("y")});
  EXPECT_EQ("p,x,y,q,r", Join(shared));
  // Index 7 is past the length of 5, so slots 5 and 6 are filled with values Join prints as 0
  // before z lands at 7.
  Call("array_insert", {a, Real(7), Str("z")});
  EXPECT_EQ("p,x,y,q,r,0,0,z", Join(a));

  QZRValue b = Arr({Str("a"), Str("b"), Str("c"), Str("d")});
  // Source and destination are the same array here. Three elements copied from 0 to 1 give
  // a,a,b,c, so the original a,b,c arrive intact instead of one repeated a.
  Call("array_copy", {b, Real(1), b, Real(0), Real(3)});
  EXPECT_EQ("a,a,b,c", Join(b));

  QZRValue c = Arr({Real(1), Real(2), Real(3)});
  // An index equal to the length deletes nothing, while an index past it raises. Deleting 2 from
  // index 0 leaves only the 3.
  Call("array_delete", {c, Real(3), Real(5)});
  EXPECT_EQ("1,2,3", Join(c));
  EXPECT_EQ("array_delete :: index is not within the array bounds", Raised("array_delete", {c, Real(4), Real(1)}));
  Call("array_delete", {c, Real(0), Real(2)});
  EXPECT_EQ("3", Join(c));

  Call("array_push", {c, Real(4), Real(5)});
  EXPECT_EQ("3,4,5", Join(c));
  // array_pop returns the removed last value. On an empty array it returns an undefined value
  // instead of raising.
  EXPECT_EQ(5.0, Num("array_pop", {c}));
  EXPECT_EQ("3,4", Join(c));
  QZRValue empty = Arr({});
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNDEFINED), Call("array_pop", {empty}).kind);

  // A negative size empties the array, and growing it again fills the new slots with values
  // printed as 0.
  Call("array_resize", {c, Real(-3)});
  EXPECT_EQ(0, c.pRefArray->m_length);
  Call("array_resize", {c, Real(2)});
  EXPECT_EQ("0,0", Join(c));
}

TEST_F(FunctionArray, CreateGetAndSet) {
  // A count of zero or less gives an empty array. The optional second argument is the fill value.
  EXPECT_EQ("0,0,0", Join(Call("array_create", {Real(3)})));
  EXPECT_EQ("", Join(Call("array_create", {Real(0)})));
  EXPECT_EQ("", Join(Call("array_create", {Real(-2)})));
  EXPECT_EQ("s,s", Join(Call("array_create", {Real(2), Str("s")})));

  QZRValue a = Arr({Real(1)});
  // array_set past the end grows the array and zero-fills the gap, so index 3 on [1] gives
  // 1,0,0,9. array_get never grows the array: index 4 of a length-4 array raises with both numbers
  // in the message.
  Call("array_set", {a, Real(3), Real(9)});
  EXPECT_EQ("1,0,0,9", Join(a));
  EXPECT_EQ(9.0, Num("array_get", {a, Real(3)}));
  EXPECT_EQ("array_get :: Index [4] out of range [4]", Raised("array_get", {a, Real(4)}));
  EXPECT_EQ("array_set :: variable Index [-1] out of range [4]", Raised("array_set", {a, Real(-1), Real(0)}));
  // array_set_pre returns the newly written value. array_set_post writes 8 but returns the 7 it
  // replaced.
  EXPECT_EQ(7.0, Num("array_set_pre", {a, Real(0), Real(7)}));
  EXPECT_EQ(7.0, Num("array_set_post", {a, Real(0), Real(8)}));
  EXPECT_EQ(8.0, Num("array_get", {a, Real(0)}));

  // A by-reference argument: a pointer to the value holding the array.
  QZRValue ref;
  ref.ptr = &a;
  ref.kind = VALUE_PTR;
  // array_get follows a VALUE_PTR argument to the array it points at.
  EXPECT_EQ(8.0, Num("array_get", {ref, Real(0)}));

  QZRValue grid = Arr({});
  // Setting row 1, column 2 on an empty array gives two rows, with row 1 holding three entries.
  // Row 0 is not an array, so reading from it raises.
  Call("array_set_2D", {grid, Real(1), Real(2), Real(5)});
  EXPECT_EQ(5.0, Num("array_get_2D", {grid, Real(1), Real(2)}));
  EXPECT_EQ(3.0, Num("array_length_2d", {grid, Real(1)}));
  EXPECT_EQ(2.0, Num("array_height_2d", {grid}));
  EXPECT_EQ("array_get_2D :: first referenced entry is not an array", Raised("array_get_2D", {grid, Real(0), Real(0)}));
}

TEST_F(FunctionArray, ArrayValuesWithoutAnArrayAreRefused) {
  QZRValue hollow = Kind(VALUE_ARRAY);  // kind array, no array behind it
  // Each message names the position of the argument that failed the check.
  EXPECT_EQ("array_push :: argument 0 is not an array", Raised("array_push", {hollow, Real(1)}));
  EXPECT_EQ("array_pop :: argument 0 is not an array", Raised("array_pop", {hollow}));
  EXPECT_EQ("array_resize :: argument 0 is not an array", Raised("array_resize", {hollow, Real(2)}));
  EXPECT_EQ("array_sort :: argument 0 is not an array", Raised("array_sort", {hollow, Real(1)}));
  EXPECT_EQ("array_equals :: argument 1 is not an array", Raised("array_equals", {Arr({}), hollow}));
  EXPECT_EQ("array_copy :: argument 2 is not an array",
            Raised("array_copy", {Arr({}), Real(0), hollow, Real(0), Real(1)}));
}

TEST_F(FunctionArray, EqualsComparesNestedArraysWithTheEpsilon) {
  // The nested elements differ by 1e-7. That is within the epsilon in effect at first, so the
  // arrays compare equal, but not within 1e-11. Arrays of different length are unequal, and two
  // empty arrays are equal.
  QZRValue a = Arr({Real(1), Arr({Real(2), Real(3)})});
  QZRValue b = Arr({Real(1), Arr({Real(2), Real(3.0000001)})});
  EXPECT_EQ(1.0, Num("array_equals", {a, b}));
  g_KQLMathEpsilon = 1e-11;
  EXPECT_EQ(0.0, Num("array_equals", {a, b}));
  EXPECT_EQ(1.0, Num("array_equals", {Arr({}), Arr({})}));
  EXPECT_EQ(0.0, Num("array_equals", {Arr({Real(1)}), Arr({Real(1), Real(2)})}));
}

// Counts comparator calls. It is reset before the failing sort and set to -1000 before the last
// sort so the throw at five calls cannot happen there.
int g_comparisons = 0;
// Orders numbers ascending through their strings' first characters; throws on the fifth call.
void ThrowingComparator(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (++g_comparisons == 5) QZError("comparator failed");
  // Compares first characters, so "a" against "c" gives -2 and puts "a" first.
  result.val = RValue_GetText(&args[0])[0] - RValue_GetText(&args[1])[0];
  result.kind = VALUE_REAL;
}

TEST_F(FunctionArray, SortOrdersInPlaceAndSurvivesAThrowingComparator) {
  QZRValue a = Arr({Real(3), Real(1), Real(2)});
  QZRValue ascending = Kind(VALUE_BOOL);
  ascending.val = 1.0;
  // A boolean second argument selects the direction: true sorts ascending.
  Call("array_sort", {a, ascending});
  EXPECT_EQ("1,2,3", Join(a));
  Call("array_sort", {a, Kind(VALUE_BOOL)});  // false: descending
  EXPECT_EQ("3,2,1", Join(a));

  const char* letters[] = {"e", "c", "a", "d", "b", "f"};
  QZRValue s = Arr({Str("e"), Str("c"), Str("a"), Str("d"), Str("b"), Str("f")});
  std::vector<RefString*> holders;
  std::vector<int> counts;
  for (int i = 0; i < 6; ++i) {
    // The string objects and their counts are captured before the failing sort so they can be
    // compared after it.
    holders.push_back(s.pRefArray->m_pArray[i].pRefString);
    counts.push_back(holders.back()->m_refCount.load());
  }
  QZRValue comparator;
  // A callable object built around the native comparator. Passing it as an object, not a boolean,
  // makes array_sort call it for each comparison.
  comparator.pObj = JS_SetupFunction(ThrowingComparator, 2, false);
  comparator.kind = VALUE_OBJECT;
  g_comparisons = 0;
  EXPECT_EQ("comparator failed", Raised("array_sort", {s, comparator}));
  // Every element is still there exactly once, with the reference counts it had.
  for (int i = 0; i < 6; ++i) {
    // After the throw, the elements are expected back in their original order e,c,a,d,b,f.
    EXPECT_EQ(letters[i], Text(s.pRefArray->m_pArray[i]));
    EXPECT_EQ(holders[i], s.pRefArray->m_pArray[i].pRefString);
    EXPECT_EQ(counts[i], holders[i]->m_refCount.load());
  }
  g_comparisons = -1000;
  Call("array_sort", {s, comparator});
  EXPECT_EQ("a,b,c,d,e,f", Join(s));
}

}  // namespace
