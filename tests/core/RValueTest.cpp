// The value record: layout, string holder counts through copy, assignment and release, owned
// pointers, counted copies of arrays, kind names, the text helpers and the text nursery.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <thread>

#include "ValueTestUtil.h"
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/ObjectProperties.h"
#include "core/RValue.h"

namespace {

RValue Undefined() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}

RValue Real(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

TEST(RValue, LayoutIsPayloadFlagsKind) {
  EXPECT_EQ(sizeof(RValue), 16u);
  EXPECT_EQ(offsetof(RValue, val), 0u);
  EXPECT_EQ(offsetof(RValue, flags), 8u);
  EXPECT_EQ(offsetof(RValue, kind), 12u);
  EXPECT_EQ(sizeof(RefString), 16u);
  // Only string, array and object are reference kinds; unset (kind mod 32 = 31) is not.
  for (uint32_t k : {0u, 3u, 4u, 5u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, uint32_t(VALUE_UNSET)})
    EXPECT_FALSE(RValue_IsRefKind(k)) << k;
  for (uint32_t k : {1u, 2u, 6u}) EXPECT_TRUE(RValue_IsRefKind(k)) << k;
}

TEST(RValue, StringHolderCountsFollowCopiesAndReleases) {
  RValue a = Undefined();
  QZCreateString(&a, "hello");
  RefString* holder = a.pRefString;
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->m_refCount.load(), 1);
  EXPECT_EQ(holder->m_size, 5);
  EXPECT_STREQ(holder->m_thing, "hello");

  RValue b = Undefined();
  RValue c = Real(1.0);
  COPY_RValue(&b, &a);
  COPY_RValue(&c, &a);
  EXPECT_EQ(b.pRefString, holder);  // shared, never copied
  EXPECT_EQ(holder->m_refCount.load(), 3);

  // Self-assignment keeps the holder and its count.
  COPY_RValue(&b, &b);
  EXPECT_EQ(b.pRefString, holder);
  EXPECT_EQ(holder->m_refCount.load(), 3);

  // Overwriting a string releases it.
  RValue one = Real(1.0);
  COPY_RValue(&c, &one);
  EXPECT_EQ(holder->m_refCount.load(), 2);
  EXPECT_EQ(c.kind, VALUE_REAL);

  FREE_RValue(&b);
  EXPECT_EQ(b.kind, VALUE_UNDEFINED);
  EXPECT_EQ(holder->m_refCount.load(), 1);
  FREE_RValue__Pre(&a);  // the last reference: text and holder go
  EXPECT_EQ(a.pRefString, nullptr);
  FREE_RValue__Pre(&a);  // releasing again does nothing
  EXPECT_EQ(a.pRefString, nullptr);
}

TEST(RValue, NullHolderStringCopiesAndPrintsEmpty) {
  RValue s = Undefined();
  QZCreateString(&s, static_cast<const char*>(nullptr));
  ASSERT_EQ(s.kind, VALUE_STRING);
  RValue noHolder = s;
  noHolder.pRefString = nullptr;
  RValue copy = Undefined();
  COPY_RValue(&copy, &noHolder);
  EXPECT_EQ(copy.kind, VALUE_STRING);
  EXPECT_EQ(copy.pRefString, nullptr);
  EXPECT_EQ(ValueText(copy), "");
  EXPECT_EQ(ValueText(s), "");  // a holder with a null text
  EXPECT_EQ(s.pRefString->m_size, 0);
  FREE_RValue(&copy);
  FREE_RValue(&s);
}

TEST(RValue, CreateStringFromHolderSharesIt) {
  RValue a = Undefined();
  QZCreateString(&a, "x");
  RefString* holder = a.pRefString;
  RValue b = Real(0);
  b.flags = 7;
  QZCreateString(&b, holder);
  EXPECT_EQ(b.pRefString, holder);
  EXPECT_EQ(b.flags, 0u);
  EXPECT_EQ(holder->m_refCount.load(), 2);
  // Re-creating a value from the holder it already holds keeps the holder alive.
  QZCreateString(&a, holder);
  EXPECT_EQ(holder->m_refCount.load(), 2);
  EXPECT_STREQ(RValue_GetText(&a), "x");
  FREE_RValue(&a);
  FREE_RValue(&b);
}

// Decrements may come from the collector's thread while the main thread copies, inside a
// sharing window.
TEST(RValue, HolderCountIsSafeAcrossThreads) {
  RValue s = Undefined();
  QZCreateString(&s, "shared");
  RefString* holder = s.pRefString;
  constexpr int kCopies = 200000;
  static RValue copies[kCopies];
  for (RValue& c : copies) {
    c = Undefined();
    COPY_RValue(&c, &s);
  }
  RefString_BeginSharing();
  std::thread releaser([] {
    for (RValue& c : copies) FREE_RValue(&c);
  });
  RValue local = Undefined();
  for (int i = 0; i < kCopies; ++i) {
    COPY_RValue(&local, &s);
    FREE_RValue(&local);
  }
  releaser.join();
  RefString_EndSharing();
  EXPECT_EQ(holder->m_refCount.load(), 1);
  FREE_RValue(&s);
}

class Owned : public RValueOwnedPtr {
 public:
  explicit Owned(int* deaths) : m_deaths(deaths) {}
  ~Owned() override { ++*m_deaths; }
  int* m_deaths;
};

TEST(RValue, OwnedPointerIsDestroyedOnceByItsOwner) {
  int deaths = 0;
  RValue owner = Undefined();
  owner.pOwned = new Owned(&deaths);
  owner.kind = VALUE_PTR;
  owner.flags = RVALUE_FLAG_OWNED_PTR;
  RValue copy = Undefined();
  COPY_RValue(&copy, &owner);
  EXPECT_EQ(copy.ptr, owner.ptr);
  EXPECT_EQ(copy.flags & RVALUE_FLAG_OWNED_PTR, 0u);  // the copy does not own
  FREE_RValue(&copy);
  EXPECT_EQ(deaths, 0);
  FREE_RValue(&owner);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(owner.kind, VALUE_UNDEFINED);

  // Overwriting the owner destroys the pointee too.
  owner.pOwned = new Owned(&deaths);
  owner.kind = VALUE_PTR;
  owner.flags = RVALUE_FLAG_OWNED_PTR;
  RValue two = Real(2);
  COPY_RValue(&owner, &two);
  EXPECT_EQ(deaths, 2);
}

TEST(RValue, ArrayCopiesCountAndSetOwner) {
  int64_t savedOwner = g_CurrentArrayOwner;
  g_CurrentArrayOwner = 0x1234;
  RValue a = Undefined();
  a.pRefArray = ARRAY_RefAlloc();
  a.kind = VALUE_ARRAY;
  RefDynamicArrayOfRValue* array = a.pRefArray;
  const int base = array->m_refCount;
  RValue b = Undefined();
  COPY_RValue(&b, &a);
  EXPECT_EQ(array->m_refCount, base + 1);
  EXPECT_EQ(array->m_pOwner, 0x1234);
  FREE_RValue(&b);
  EXPECT_EQ(array->m_refCount, base);
  g_CurrentArrayOwner = savedOwner;
}

TEST(RValue, KindNames) {
  struct Case {
    uint32_t kind;
    const char* name;
  } cases[] = {
      {VALUE_REAL, "number"},   {VALUE_STRING, "string"},       {VALUE_ARRAY, "array"},
      {VALUE_PTR, "ptr"},       {VALUE_VEC3, "vec3"},           {VALUE_UNDEFINED, "undefined"},
      {VALUE_OBJECT, "struct"}, {VALUE_INT32, "int32"},         {VALUE_VEC4, "vec4"},
      {VALUE_VEC44, "vec44"},   {VALUE_INT64, "int64"},         {VALUE_ACCESSOR, "accessor"},
      {VALUE_NULL, "null"},     {VALUE_BOOL, "bool"},           {VALUE_ITERATOR, "iterator"},
      {VALUE_UNSET, "unknown"}, {15, "unknown"},                {0x1000000 | VALUE_INT32, "int32"},
  };
  for (const Case& c : cases) {
    RValue v = Undefined();
    v.kind = c.kind;
    EXPECT_STREQ(KindName(&v), c.name) << c.kind;
  }
  RValue method = Undefined();
  method.pObj = JS_SetupFunction(nullptr, 0, false);
  method.kind = VALUE_OBJECT;
  EXPECT_STREQ(KindName(&method), "method");
  RValue plain = Undefined();
  QZSetInstance(&plain);
  EXPECT_STREQ(KindName(&plain), "struct");
}

TEST(RValue, TextHelpers) {
  char* ab = QZKQL_AddString(nullptr, "ab");
  EXPECT_STREQ(ab, "ab");
  char* abcd = QZKQL_AddString(ab, "cd");
  EXPECT_STREQ(abcd, "abcd");
  EXPECT_EQ(QZKQL_AddString(nullptr, nullptr), nullptr);
  QZFree(ab);
  QZFree(abcd);

  EXPECT_EQ(QZStrDup(nullptr), nullptr);
  EXPECT_EQ(QZstrnlen("abc", 10), 3);
  EXPECT_EQ(QZstrnlen("abcdef", 4), 4);

  char out[40];
  EXPECT_STREQ(qzitoa(-42, out, 10), "-42");
  EXPECT_STREQ(qzitoa(255, out, 16), "ff");
  EXPECT_STREQ(qzitoa(5, out, 2), "101");
  EXPECT_STREQ(qzitoa(-1, out, 16), "ffffffff");
}

TEST(RValue, NurseryTextsSurviveGrowthUntilReset) {
  NurseryReset();
  char* first = static_cast<char*>(NurseryAlloc(6));
  memcpy(first, "first", 6);
  // Far more than the nursery holds: it grows, and what it handed out stays put.
  char* big = static_cast<char*>(NurseryAlloc(g_nStringNurserySize * 2));
  ASSERT_NE(big, nullptr);
  memset(big, 'x', static_cast<size_t>(g_nStringNurserySize));
  EXPECT_STREQ(first, "first");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(NurseryAlloc(16)) % 16, 0u);
  NurseryReset();
  EXPECT_EQ(g_pCurrStringNursery, g_pStringNursery);
  // After a reset the grown area serves the whole frame's need without growing again.
  const int size = g_nStringNurserySize;
  NurseryAlloc(size / 2);
  NurseryAlloc(size / 4);
  EXPECT_EQ(g_nStringNurserySize, size);
  NurseryReset();
}

}  // namespace
