// Arrays through values: growth, copy-on-write between owners, nested-write preparation,
// out-of-range records, immutability, property objects in elements, reference counts and owners,
// and release of arrays on both threads.
#include <gtest/gtest.h>

#include "ValueTestUtil.h"
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/GarbageCollector.h"

namespace {

RValue Real(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

// Zeroing v64 clears the whole payload, so the value carries no leftover bits from the stack.
RValue Undefined() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}

// -999 stands for a cell that ARRAY_RVAL_RValue does not return, out of range or not an array; no
// test stores it, so any comparison against it fails.
double Element(const RValue& v, int index) {
  RValue* cell = ARRAY_RVAL_RValue(&v, index);
  return cell != nullptr ? cell->val : -999.0;
}

// The owner, copy-on-write switch and out-of-range flag are globals that outlive each test, so
// they are set before every test, and the owner is reset to 0 after it.
class ArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_CurrentArrayOwner = 1;
    g_fCopyOnWriteEnabled = true;
    g_fIndexOutOfRange = false;
  }
  void TearDown() override { g_CurrentArrayOwner = 0; }
};

// Writing index 5 into an undefined value makes an array of length 6, which is index + 1. Elements
// 0 to 4 become real zeros, and the new array takes the current owner, 1.
TEST_F(ArrayTest, WritingPastTheEndGrowsWithZeros) {
  RValue a = Undefined();
  RValue five = Real(5.0);
  SET_RValue(&a, &five, nullptr, 5);
  ASSERT_EQ(RValue_Kind(&a), VALUE_ARRAY);
  EXPECT_EQ(Array_GetLength(a.pRefArray), 6);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(RValue_Kind(Array_GetEntry(a.pRefArray, i)), VALUE_REAL);
    EXPECT_EQ(Element(a, i), 0.0);
  }
  EXPECT_EQ(Element(a, 5), 5.0);
  EXPECT_EQ(a.pRefArray->m_pOwner, 1);
  FREE_RValue(&a);

  // A small buffer is given a whole cache line; growing within that line keeps the values and
  // zeroes the new elements.
  RValue pair = Undefined();
  // Index 1 and then index 3: the second write grows the 2-element array to 4, element 1 keeps 5
  // and element 2 reads 0.
  SET_RValue(&pair, &five, nullptr, 1);
  SET_RValue(&pair, &five, nullptr, 3);
  EXPECT_EQ(Element(pair, 0), 0.0);
  EXPECT_EQ(Element(pair, 1), 5.0);
  EXPECT_EQ(Element(pair, 2), 0.0);
  FREE_RValue(&pair);
}

TEST_F(ArrayTest, WriteByAnotherOwnerCopiesASharedArray) {
  RValue a = Undefined();
  CreateArray(&a, 3, 1.0, 2.0, 3.0);
  RValue b = Undefined();
  // The copy shares the array, so the reference count is 2, while the owner stays 1.
  COPY_RValue(&b, &a);
  RefDynamicArrayOfRValue* shared = a.pRefArray;
  EXPECT_EQ(shared->m_refCount, 2);
  EXPECT_EQ(shared->m_pOwner, 1);

  // The owner writes in place.
  RValue nine = Real(9.0);
  // The writer is the array's owner, 1, so the write goes in place and shows through a as well.
  SET_RValue(&b, &nine, nullptr, 0);
  EXPECT_EQ(b.pRefArray, shared);
  EXPECT_EQ(Element(a, 0), 9.0);

  // Another owner's write copies; the other holder keeps the old element.
  g_CurrentArrayOwner = 2;
  RValue seven = Real(7.0);
  // Owner 2 differs from the array's owner and the count is 2, so b gets a copy owned by 2. The
  // shared array drops to one reference, and a still reads 2.0 at index 1.
  SET_RValue(&b, &seven, nullptr, 1);
  ASSERT_NE(b.pRefArray, shared);
  EXPECT_EQ(Element(b, 1), 7.0);
  EXPECT_EQ(Element(b, 0), 9.0);
  EXPECT_EQ(Element(a, 1), 2.0);
  EXPECT_EQ(shared->m_refCount, 1);
  EXPECT_EQ(b.pRefArray->m_pOwner, 2);

  // Held by one value only, another owner writes in place.
  g_CurrentArrayOwner = 3;
  // Here a copy is made only when the array is shared: with one reference even a different owner
  // writes in place.
  SET_RValue(&a, &seven, nullptr, 2);
  EXPECT_EQ(a.pRefArray, shared);
  EXPECT_EQ(Element(a, 2), 7.0);

  // With copy-on-write off nothing is copied.
  RValue c = Undefined();
  COPY_RValue(&c, &a);
  // c shares the array again with a count of 2, but with the switch off the write still lands in
  // the shared array.
  g_fCopyOnWriteEnabled = false;
  SET_RValue(&c, &nine, nullptr, 2);
  EXPECT_EQ(c.pRefArray, shared);
  FREE_RValue(&a);
  FREE_RValue(&b);
  FREE_RValue(&c);
}

TEST_F(ArrayTest, PrepareTurnsAVariableIntoAnArrayAndHandsOutTheCell) {
  RValue v = Real(4.0);
  RValue out = Undefined();
  // The real 4.0 becomes an array of length 3 (index 2 + 1), out becomes a VALUE_PTR to cell 2,
  // and g_pArraySetContainer records the array that holds the cell.
  ASSERT_TRUE(GET_RValue(&out, &v, nullptr, 2, true, true));
  ASSERT_EQ(RValue_Kind(&v), VALUE_ARRAY);
  EXPECT_EQ(Array_GetLength(v.pRefArray), 3);
  ASSERT_EQ(RValue_Kind(&out), VALUE_PTR);
  EXPECT_EQ(out.ptr, Array_GetEntry(v.pRefArray, 2));
  EXPECT_EQ(g_pArraySetContainer, v.pRefArray);
  FREE_RValue(&v);
}

TEST_F(ArrayTest, NestedWriteOverANumberElementMakesARow) {
  RValue a = Undefined();
  CreateArray(&a, 2, 1.0, 2.0);
  // Setting the owner to the current one, 1, lets the following writes go in place.
  Array_SetOwner(a.pRefArray);
  RValue out = Undefined();
  ASSERT_TRUE(GET_RValue(&out, &a, nullptr, 1, true, true));
  RValue* row = static_cast<RValue*>(out.ptr);
  RValue v = Real(8.0);
  // Writing through the cell pointer replaces the number 2.0 in element 1 with a new row of length
  // 3: zeros, then 8 at index 2. Element 0 keeps 1.0.
  SET_RValue(row, &v, nullptr, 2);
  RValue* element = ARRAY_RVAL_RValue(&a, 1);
  ASSERT_EQ(RValue_Kind(element), VALUE_ARRAY);
  EXPECT_EQ(Array_GetLength(element->pRefArray), 3);
  EXPECT_EQ(Element(*element, 0), 0.0);
  EXPECT_EQ(Element(*element, 2), 8.0);
  EXPECT_EQ(Element(a, 0), 1.0);
  FREE_RValue(&a);
}

TEST_F(ArrayTest, OutOfRangeAccessesAreRecorded) {
  RValue a = Undefined();
  CreateArray(&a, 3, 1.0, 2.0, 3.0);
  RValue out = Real(5.0);
  out.flags = 4;
  // A failed read turns out into real 0 but leaves its flags at 4. It also records index -1,
  // second index 0, a limit of 3 (the length) and a second limit of -1.
  EXPECT_FALSE(GET_RValue(&out, &a, nullptr, -1, false, false));
  EXPECT_EQ(RValue_Kind(&out), VALUE_REAL);
  EXPECT_EQ(out.val, 0.0);
  EXPECT_EQ(out.flags, 4u);
  EXPECT_TRUE(g_fIndexOutOfRange);
  EXPECT_EQ(g_nIndexOutOfRange1, -1);
  EXPECT_EQ(g_nIndexOutOfRange2, 0);
  EXPECT_EQ(g_nMaxIndexRange1, 3);
  EXPECT_EQ(g_nMaxIndexRange2, -1);

  // The flag stays set once raised, so it is cleared by hand before the next check. Index 3 equals
  // the length and is out of range.
  g_fIndexOutOfRange = false;
  EXPECT_FALSE(GET_RValue(&out, &a, nullptr, 3, false, false));
  EXPECT_TRUE(g_fIndexOutOfRange);
  EXPECT_EQ(g_nIndexOutOfRange1, 3);

  g_fIndexOutOfRange = false;
  RValue v = Real(1.0);
  // A negative index is only recorded: unlike a write past the end, it does not grow the array,
  // which stays at length 3.
  SET_RValue_Array(&a, &v, nullptr, -4);
  EXPECT_TRUE(g_fIndexOutOfRange);
  EXPECT_EQ(g_nIndexOutOfRange1, -4);
  EXPECT_EQ(Array_GetLength(a.pRefArray), 3);

  EXPECT_EQ(ARRAY_RVAL_RValue(&a, 3), nullptr);
  EXPECT_EQ(ARRAY_RVAL_RValue(&v, 0), nullptr);
  {
    // ErrorCapture collects the raised messages; Reset clears them between checks.
    ErrorCapture errors;
    RValue unset = Undefined();
    unset.kind = VALUE_UNSET;
    EXPECT_EQ(ARRAY_RVAL_RValue(&unset, 0), nullptr);
    EXPECT_EQ(errors.Message(), "ARRAY argument is unset");
    errors.Reset();
    GET_RValue(&out, &v, nullptr, 0, false, false);
    EXPECT_EQ(errors.Message(), "trying to index a variable which is not an array");
  }
  FREE_RValue(&a);
}

TEST_F(ArrayTest, ImmutableArraysRefuseWrites) {
  RValue a = Undefined();
  CreateArray(&a, 1, 1.0);
  a.pRefArray->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
  ErrorCapture errors;
  RValue v = Real(2.0);
  SET_RValue(&a, &v, nullptr, 0);
  EXPECT_EQ(errors.Message(), "Unable to write to immutable array");
  EXPECT_EQ(Element(a, 0), 1.0);
  errors.Reset();
  // Making the current thread the owner shows that ARRAY_LVAL_RValue refuses because of the flag,
  // not because of a different owner.
  a.pRefArray->m_pOwner = 1;
  EXPECT_EQ(ARRAY_LVAL_RValue(&a, 0), nullptr);
  EXPECT_EQ(errors.Message(), "Unable to write to immutable array");
  FREE_RValue(&a);
}

TEST_F(ArrayTest, LvalMakesGrowsAndCopies) {
  RValue v = Undefined();
  // An undefined value becomes an array of length 4 owned by 1, and the pointer to cell 3 is
  // handed back for writing.
  RValue* cell = ARRAY_LVAL_RValue(&v, 3);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(Array_GetLength(v.pRefArray), 4);
  EXPECT_EQ(v.pRefArray->m_pOwner, 1);
  *cell = Real(6.0);
  EXPECT_EQ(ARRAY_LVAL_RValue(&v, -1), nullptr);

  RValue w = Undefined();
  COPY_RValue(&w, &v);
  g_CurrentArrayOwner = 2;
  // Owner 2 and a count of 2 make ARRAY_LVAL_RValue copy before returning the cell, so 5.0 lands
  // only in w, and w's copy still has 6.0 at index 3.
  RValue* other = ARRAY_LVAL_RValue(&w, 0);
  ASSERT_NE(w.pRefArray, v.pRefArray);
  other->val = 5.0;
  EXPECT_EQ(Element(v, 0), 0.0);
  EXPECT_EQ(Element(w, 3), 6.0);
  FREE_RValue(&v);
  FREE_RValue(&w);
}

// The -1 start shows whether the getter was never called; once called, it holds args[0], the
// element index.
int64_t g_elementIndex = -1;
RValue& IndexGetter(QZObjectBase*, QZObjectBase*, RValue& result, int, RValue** args) {
  g_elementIndex = args[0]->v64;
  result.val = 11.0;
  result.kind = VALUE_REAL;
  return result;
}

// The getter receives the element index, 2, in args[0]->v64, and its 11.0 becomes the value
// GET_RValue returns.
TEST_F(ArrayTest, PropertyObjectInAnElementIsReadWithItsIndex) {
  RValue a = Undefined();
  CreateArray(&a, 3, 0.0, 0.0, 0.0);
  QZObjectBase owner(0, VALUE_UNSET);
  RValue_AssignProperty(Array_GetEntry(a.pRefArray, 2), &owner, IndexGetter, nullptr);
  RValue out = Undefined();
  ASSERT_TRUE(GET_RValue(&out, &a, nullptr, 2, false, false));
  EXPECT_EQ(g_elementIndex, 2);
  EXPECT_EQ(out.val, 11.0);
  FREE_RValue(&a);
}

TEST_F(ArrayTest, CountsAndOwners) {
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  EXPECT_EQ(Array_GetRef(array), 1);
  EXPECT_EQ(Array_GetOwner(array), 0);
  // The first call takes the current owner, 1; the second call, made with 77 current, leaves it at
  // 1, so an owner once set stays.
  Array_SetOwner(array);
  g_CurrentArrayOwner = 77;
  Array_SetOwner(array);
  EXPECT_EQ(Array_GetOwner(array), 1);

  // Dropping every value leaves the array alive: only the collector frees it.
  RValue v = Undefined();
  // Assigning the pointer directly adds no reference, so the count stays at the 1 from
  // ARRAY_RefAlloc until COPY_RValue makes it 2, and the two frees bring it to 0.
  v.pRefArray = array;
  v.kind = VALUE_ARRAY;
  RValue w = Undefined();
  COPY_RValue(&w, &v);
  EXPECT_EQ(Array_GetRef(array), 2);
  FREE_RValue(&v);
  FREE_RValue(&w);
  EXPECT_EQ(Array_GetRef(array), 0);
  EXPECT_EQ(g_slotObjects.m_pItems[array->m_slot], array);
  EXPECT_EQ(array->m_kind, OBJECT_KIND_ARRAY);

  // Deep copies share strings and copy arrays.
  RValue source = Undefined();
  // Arguments come in pairs of a number and a string: (1.5, null) makes a real, and (0.0, "two")
  // makes a string.
  CreateArrayValOrString(&source, 2, 1.5, static_cast<const char*>(nullptr), 0.0, "two");
  RValue copy = Undefined();
  // The deep copy is a new array, which leaves the source's count at 1, while the string element
  // points to the same string as the source.
  DEEP_COPY_RValue(&copy, &source);
  ASSERT_NE(copy.pRefArray, source.pRefArray);
  EXPECT_EQ(Array_GetRef(source.pRefArray), 1);
  EXPECT_EQ(Element(copy, 0), 1.5);
  EXPECT_EQ(Array_GetEntry(copy.pRefArray, 1)->pRefString, Array_GetEntry(source.pRefArray, 1)->pRefString);
  // Appending element 1 gives length 3, and the new last element reads "two".
  AddRValueToArray(copy.pRefArray, Array_GetEntry(copy.pRefArray, 1));
  EXPECT_EQ(Array_GetLength(copy.pRefArray), 3);
  EXPECT_STREQ(RValue_GetText(Array_GetEntry(copy.pRefArray, 2)), "two");
  FREE_RValue(&source);
  FREE_RValue(&copy);
  // A count of 0 did not free the array, so the test frees it directly.
  QZObjectBase::Free(array, false);
}

TEST_F(ArrayTest, CollectorThreadReleaseDefersStringAndArrayElements) {
  RValue a = Undefined();
  CreateArrayValOrString(&a, 2, 0.0, "held", 3.0, static_cast<const char*>(nullptr));
  RefDynamicArrayOfRValue* array = a.pRefArray;
  RValue held = Undefined();
  // held shares the string in element 0, raising its count to 2.
  COPY_RValue(&held, Array_GetEntry(array, 0));
  EXPECT_EQ(held.pRefString->m_refCount.load(), 2);
  FREE_RValue(&a);

  GCContext context;
  GC_ReleaseSlot(array);
  // Given a context, ThreadFree queues the string element's release instead of doing it, with flag
  // 0, and queues the array too. Element 1 is a real, so there is only one deferred release, and
  // the string's count stays at 2.
  QZObjectBase::ThreadFree(array, false, &context);
  EXPECT_EQ(context.m_numDecRefs, 1);
  EXPECT_EQ(context.m_pDecRefFlags[0], 0);
  EXPECT_EQ(context.m_numArrays, 1);
  EXPECT_EQ(context.m_pArrays[0], array);
  EXPECT_EQ(held.pRefString->m_refCount.load(), 2);
  // The main thread's part: drop the deferred references, then delete the array.
  FREE_RValue(context.m_pDecRefs[0]);
  delete context.m_pArrays[0];
  EXPECT_EQ(held.pRefString->m_refCount.load(), 1);
  FREE_RValue(&held);
}

}  // namespace
