// The typed arrays: the growth rule, the limits of setSize and ensureCapacity, and the equality
// each member's contains uses.
#include <cmath>

#include "skeleton/Array.h"
#include "skeleton/SkeletonTestSupport.h"

using ArrayTest = SkeletonTest;

// The first add from capacity 0 allocates 8. After that each add to a full array multiplies by
// 1.75 and truncates: 8 x 1.75 = 14, then 14 x 1.75 = 24.5 becomes 24.
TEST_F(ArrayTest, GrowsToEightThenByThreeQuarters) {
  spIntArray* array = spIntArray_create(0);
  const int expected[] = {8, 8, 8, 8, 8, 8, 8, 8, 14, 14, 14, 14, 14, 14, 24};
  for (int i = 0; i < 15; i++) {
    spIntArray_add(array, i);
    EXPECT_EQ(array->capacity, expected[i]) << "after " << i + 1 << " adds";
  }
  EXPECT_EQ(array->size, 15);
  for (int i = 0; i < 15; i++) EXPECT_EQ(array->items[i], i);

  // A setSize below the capacity only changes size.
  spIntArray_setSize(array, 2);  // never shrinks
  EXPECT_EQ(array->capacity, 24);
  // clear keeps the allocation, so the next add writes into the same block.
  spIntArray_clear(array);
  int* block = array->items;
  spIntArray_add(array, 7);  // reuses the block
  EXPECT_EQ(array->items, block);
  spIntArray_dispose(array);
}

// setSize grows to the request times 1.75, truncated (5 gives 8, 10 gives 17), and sets size to
// the request. ensureCapacity grows to exactly the request, never shrinks and leaves size at 0.
TEST_F(ArrayTest, SetSizeAndEnsureCapacity) {
  struct Case {
    int capacity, request, size, grown;
    bool ensure;
  } cases[] = {
      {4, 5, 5, 8, false}, {8, 10, 10, 17, false}, {8, 9, 0, 9, true}, {8, 3, 0, 8, true},
  };
  for (const Case& c : cases) {
    spFloatArray* array = spFloatArray_create(c.capacity);
    if (c.ensure) {
      spFloatArray_ensureCapacity(array, c.request);
    } else {
      EXPECT_EQ(spFloatArray_setSize(array, c.request), array);
    }
    EXPECT_EQ(array->size, c.size);
    EXPECT_EQ(array->capacity, c.grown) << "capacity " << c.capacity << " request " << c.request;
    spFloatArray_dispose(array);
  }
}

TEST_F(ArrayTest, RemoveContainsPopAndPeek) {
  spIntArray* ints = spIntArray_create(2);
  for (int v : {1, 2, 3}) spIntArray_add(ints, v);
  // removeAt shifts the later items down one place.
  spIntArray_removeAt(ints, 0);
  ASSERT_EQ(ints->size, 2);
  EXPECT_EQ(ints->items[0], 2);
  EXPECT_EQ(ints->items[1], 3);
  EXPECT_EQ(spIntArray_contains(ints, 3), -1);  // true is -1
  EXPECT_EQ(spIntArray_contains(ints, 1), 0);
  EXPECT_EQ(spIntArray_pop(ints), 3);
  EXPECT_EQ(spIntArray_peek(ints), 2);
  EXPECT_EQ(ints->size, 1);
  spIntArray_dispose(ints);

  spFloatArray* floats = spFloatArray_create(1);
  // A stored NaN is not found, because the comparison treats NaN as unequal to itself.
  spFloatArray_add(floats, NAN);
  EXPECT_EQ(spFloatArray_contains(floats, NAN), 0);
  spFloatArray_dispose(floats);

  spShortArray* shorts = spShortArray_create(1);
  spShortArray_add(shorts, (short)-2);
  EXPECT_EQ(spShortArray_peek(shorts), -2);
  spShortArray_dispose(shorts);
  spUnsignedShortArray* ushorts = spUnsignedShortArray_create(1);
  // The unsigned short array returns 0xFFFE unchanged, with no sign applied.
  spUnsignedShortArray_add(ushorts, (unsigned short)0xFFFE);
  EXPECT_EQ(spUnsignedShortArray_pop(ushorts), 0xFFFE);
  spUnsignedShortArray_dispose(ushorts);
}

TEST_F(ArrayTest, KeyValuesCompareByNameOnly) {
  spKeyValueArray* array = spKeyValueArray_create(2);
  char name[] = "pad";
  char other[] = "pad";
  spKeyValueArray_add(array, spKeyValue{name, {1, 2, 3, 4}});
  // The two names are separate buffers with equal text, and the values differ, so contains matches
  // on the name's text alone.
  EXPECT_EQ(spKeyValueArray_contains(array, spKeyValue{other, {9, 9, 9, 9}}), -1);
  spKeyValue popped = spKeyValueArray_pop(array);
  EXPECT_EQ(popped.values[3], 4);
  spKeyValueArray_dispose(array);
}
