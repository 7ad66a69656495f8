// The JSON library: the exact printed layout, the reader's accepted forms and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "data/Json.h"

namespace {

// Copies the printed text into a std::string so tests compare contents with EXPECT_EQ rather than
// comparing char pointers.
std::string Print(json_object* o) { return json_object_to_json_string(o); }

// Parses text; returns the error code (0 on success) and the tree in *out (caller puts it).
int Parse(const char* text, json_object** out, std::string* printed = nullptr) {
  // A fresh tokener for each call, so no error code or partial state from an earlier parse carries
  // over; it is freed before returning.
  json_tokener* tok = json_tokener_new();
  // The reader prints its error message on stdout, so it is captured around the parse: the Errors
  // test compares it, and callers passing no string just discard it, which keeps test output
  // quiet.
  testing::internal::CaptureStdout();
  *out = json_tokener_parse_ex(tok, text, -1);
  std::string console = testing::internal::GetCapturedStdout();
  if (printed != nullptr) *printed = console;
  // The code is taken out before json_tokener_free, since tok must not be touched after it.
  int err = tok->err;
  json_tokener_free(tok);
  return err;
}

// Up to 32 significant digits, with ".0" added when the digits have no point: 100 gives "100.0"
// and 1e22 gives its 23 digits plus ".0". NaN and both infinities become quoted strings because
// JSON has no number form for them.
TEST(JsonPrint, DoublesUseThirtyTwoDigitsAndAlwaysShowAPoint) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {100, "100.0"},
      {1.5, "1.5"},
      {0.1, "0.10000000000000000555111512312578"},
      {-0.0, "-0.0"},
      {1e21, "1000000000000000000000.0"},
      {1e22, "10000000000000000000000.0"},
      {-2.5e-7, "-2.4999999999999998868702795647156e-07"},
      {std::numeric_limits<double>::quiet_NaN(), "\"nan\""},
      {std::numeric_limits<double>::infinity(), "\"infinity\""},
      {-std::numeric_limits<double>::infinity(), "\"-infinity\""},
  };
  for (const Case& c : cases) {
    json_object* o = json_object_new_double(c.value);
    EXPECT_EQ(Print(o), c.text) << c.value;
    // Each value is released once its text is checked, so the loop leaves nothing behind.
    json_object_put(o);
  }
}

// The writer's reals against the C library's "%.32g" (plus ".0" when no point is written): random
// bit patterns, and the doubles where a formatter goes wrong - every power of two (subnormals
// included) and of ten, their neighbours, the largest and smallest values, integers and halves,
// hundredths, and random values of the sizes games store.
TEST(JsonPrint, DoubleFormatMatchesPrintf) {
  std::vector<double> values;
  // A fixed seed, so a failing value shows up again on every run.
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<uint64_t> bits;
  for (int i = 0; i < 20000; i++) {
    // Random 64-bit patterns copied bit for bit into doubles, so they include NaNs, infinities and
    // subnormals; non-finite ones are skipped below.
    uint64_t b = bits(rng);
    double d;
    memcpy(&d, &b, sizeof d);
    values.push_back(d);
  }
  // Adds d and its two nearest doubles, one toward zero and one toward +infinity; for denorm_min
  // the lower neighbour is zero itself.
  auto withNeighbours = [&](double d) {
    values.push_back(d);
    values.push_back(std::nextafter(d, 0.0));
    values.push_back(std::nextafter(d, std::numeric_limits<double>::infinity()));
  };
  // 2^-1074 is the smallest subnormal and 2^1023 the largest finite power of two, so this covers
  // every one of them.
  for (int e = -1074; e <= 1023; e++) withNeighbours(std::ldexp(1.0, e));
  for (int e = -323; e <= 308; e++) withNeighbours(std::pow(10.0, e));
  withNeighbours(std::numeric_limits<double>::max());
  withNeighbours(std::numeric_limits<double>::min());
  withNeighbours(std::numeric_limits<double>::denorm_min());
  // Above 2^53 not every integer is a double, so its upper neighbour is 2^53+2 while the lower is
  // 2^53-1.
  withNeighbours(9007199254740992.0);  // 2^53
  // A step of 7 up to 99995 gives about 14,300 rounds of four values each: integers, halves,
  // hundredths and negative thousandths.
  for (int i = 0; i < 100000; i += 7) {
    values.push_back(i);
    values.push_back(i + 0.5);
    values.push_back(i / 100.0);
    values.push_back(-i / 1000.0);
  }
  // Exact halfway cases at the 33rd significant digit, which round to the even digit: nine-digit
  // integers plus odd multiples of 2^-24, and odd multiples of 2^-34 just above 0.01.
  for (int j = 0; j < 4000; j++) {
    values.push_back(123456789.0 + std::ldexp(2 * j + 1, -24));
    values.push_back(std::ldexp(171798691.0 + 2 * j, -34));
  }
  std::uniform_real_distribution<double> game(-1e6, 1e6);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 20000; i++) {
    values.push_back(game(rng));
    values.push_back(unit(rng));
  }
  for (double d : values) {
    // printf would print NaN and infinity as bare words, while the writer quotes them (see the
    // previous test), so they are left out of this comparison.
    if (!std::isfinite(d)) continue;
    char expected[512];
    snprintf(expected, sizeof expected, "%.32g", d);
    std::string want = expected;
    // printf's "%.32g" drops the point for whole values (100 prints "100"), so the expected text
    // gets the same ".0" the writer adds.
    if (want.find('.') == std::string::npos) want += ".0";
    json_object* o = json_object_new_double(d);
    // ASSERT stops at the first mismatch rather than flooding the log across tens of thousands of
    // values.
    ASSERT_EQ(Print(o), want);
    json_object_put(o);
  }
}

TEST(JsonPrint, ScalarsContainersAndEscapes) {
  json_object* obj = json_object_new_object();
  EXPECT_EQ(Print(obj), "{ }");
  json_object* arr = json_object_new_array();
  EXPECT_EQ(Print(arr), "[ ]");
  json_object_array_add(arr, json_object_new_int(1));
  // A null pointer added as an element prints as null, exactly like the null object added two
  // lines below.
  json_object_array_add(arr, nullptr);
  json_object_array_add(arr, json_object_new_boolean(1));
  json_object_array_add(arr, json_object_new_null());
  EXPECT_EQ(Print(arr), "[ 1, null, true, null ]");

  json_object_object_add(obj, "a", json_object_new_int(1));
  json_object_object_add(obj, "b", json_object_new_string("x"));
  // Members print in the order they were added, each as key, colon, space, value.
  EXPECT_EQ(Print(obj), "{ \"a\": 1, \"b\": \"x\" }");
  // Re-adding a key moves it to the end with the later value.
  json_object_object_add(obj, "a", json_object_new_int(2));
  // arr is now held by obj; the test only puts obj at the end, so arr is released with it.
  json_object_object_add(obj, "t\"k", arr);
  EXPECT_EQ(Print(obj), "{ \"b\": \"x\", \"a\": 2, \"t\\\"k\": [ 1, null, true, null ] }");

  json_object* s = json_object_new_string("tab\there/slash\\ \"q\" \b\f\n\r\x01\x1f\x7f\xc3\xa9");
  EXPECT_EQ(Print(s), "\"tab\\there\\/slash\\\\ \\\"q\\\" \\b\\u000c\\n\\r\\u0001\\u001f\x7f\xc3\xa9\"");
  // get_string returns the stored text without escapes, unlike the printed form.
  EXPECT_STREQ(json_object_get_string(s), "tab\there/slash\\ \"q\" \b\f\n\r\x01\x1f\x7f\xc3\xa9");
  json_object_put(s);

  // A null pointer prints as the literal null.
  EXPECT_STREQ(json_object_to_json_string(nullptr), "null");
  json_object_put(obj);
}

TEST(JsonObject, TableKeepsOrderAndFindsKeysWhenLarge) {
  json_object* obj = json_object_new_object();
  char key[16];
  for (int i = 0; i < 200; i++) {
    snprintf(key, sizeof key, "k%d", i);
    json_object_object_add(obj, key, json_object_new_int(i));
  }
  // Deleting k10 and re-adding k0 leaves 199 entries; k0 moves to the end, so k1 becomes the first
  // entry and k0 the last, at index 198.
  json_object_object_del(obj, "k10");
  json_object_object_add(obj, "k0", json_object_new_int(-1));
  lh_table* t = json_object_get_object(obj);
  ASSERT_EQ(t->count, 199);
  EXPECT_STREQ(t->entries[0].k, "k1");
  EXPECT_STREQ(t->entries[198].k, "k0");
  EXPECT_EQ(json_object_get_int(json_object_object_get(obj, "k0")), -1);
  // Looking up k150 in a 199-entry table checks that lookup still works once the table has grown.
  EXPECT_EQ(json_object_get_int(json_object_object_get(obj, "k150")), 150);
  EXPECT_EQ(json_object_object_get(obj, "k10"), nullptr);
  json_object_put(obj);
}

TEST(JsonObject, Accessors) {
  json_object* s = json_object_new_string("42abc");
  // A string reads as an int by its leading digits: "42abc" gives 42, both as int and as double.
  EXPECT_EQ(json_object_get_int(s), 42);
  EXPECT_DOUBLE_EQ(json_object_get_double(s), 42);
  EXPECT_TRUE(json_object_get_boolean(s));
  json_object_put(s);
  json_object* d = json_object_new_double(-3.9);
  // A double reads as an int by truncation toward zero: -3.9 gives -3, and its string form is the
  // 32-digit printed text.
  EXPECT_EQ(json_object_get_int(d), -3);
  EXPECT_STREQ(json_object_get_string(d), "-3.8999999999999999111821580299875");
  json_object_put(d);
  json_object* n = json_object_new_string_len("ab\0cd", 5);
  // The stored length stops at the embedded NUL: 2, although 5 bytes were passed.
  EXPECT_EQ(n->o.c_string.len, 2);
  json_object_put(n);
  json_object* a = json_object_new_array();
  // Putting at index 3 of an empty array grows it to length 4, and the gaps at 0 to 2 read back as
  // null pointers.
  json_object_array_put_idx(a, 3, json_object_new_int(7));
  EXPECT_EQ(json_object_array_length(a), 4);
  EXPECT_EQ(json_object_array_get_idx(a, 1), nullptr);
  EXPECT_EQ(Print(a), "[ null, null, null, 7 ]");
  json_object_put(a);
}

TEST(JsonRead, AcceptedForms) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"[1,2,]", "[ 1, 2 ]"},
      {"{\"a\":1,}", "{ \"a\": 1 }"},
      {"[]", "[ ]"},
      {"{ }", "{ }"},
      {"12abc", "12"},
      {"NULL", "null"},
      {"[True, FALSE, nUlL]", "[ true, false, null ]"},
      {"2147483647", "2147483647"},
      {"2147483648", "2147483648.0"},
      {"-2147483649", "-2147483649.0"},
      {"99999999999999999999", "9223372036854775808.0"},
      {"1E3", "1000.0"},
      {"1.2.3", "1.1999999999999999555910790149937"},
      {"1-2", "1"},
      {"1e999", "\"infinity\""},
      {"-0", "0"},
      {"'it''s'", "\"it\""},
      {"['a\"b', \"c'd\"]", "[ \"a\\\"b\", \"c'd\" ]"},
      {"\"\\u00E9\\u00e9\"", "\"\xc3\xa9\xc3\xa9\""},
      {"\"\\ud83d\\ude00\"", "\"\xed\xa0\xbd\xed\xb8\x80\""},
      {"\"a\\u0000b\"", "\"a\""},
      {"\"\\b\\f\\n\\r\\t\\/\\\\\\\"\"", "\"\\b\\u000c\\n\\r\\t\\/\\\\\\\"\""},
      {"\"raw\ttab\"", "\"raw\\ttab\""},
      {"/* c */ [ // line\n 1 /****/, 2 ] trailing", "[ 1, 2 ]"},
      // Inside a comment "**/" does not close it; "*/" and "***/" do.
      {"[1 /* **/ ** / ***/ ]", "[ 1 ]"},
      {"{\"a\":1, \"b\":2, \"a\":3}", "{ \"b\": 2, \"a\": 3 }"},
      {"{'k' : [ {\"x\" : \"\xe2\x82\xac\"} ]}", "{ \"k\": [ { \"x\": \"\xe2\x82\xac\" } ] }"},
  };
  for (const Case& c : cases) {
    json_object* o = nullptr;
    // ASSERT so that a failed parse never reaches Print with an unset object.
    ASSERT_EQ(Parse(c.text, &o), 0) << c.text;
    EXPECT_EQ(Print(o), c.printed) << c.text;
    json_object_put(o);
  }
}

TEST(JsonRead, LongEscapedStringsKeepEveryByte) {
  // Escapes spread over a text longer than the reader's first scratch buffer, so that the
  // unescaped text grows it; with and without a \u0000 (which ends the text there).
  std::string expected;
  // Each round adds 10 input bytes and 5 output bytes, so the string holds 30,000 escaped bytes.
  std::string text = "\"";
  for (int i = 0; i < 3000; i++) {
    text += "ab\\n\\u00e9";
    expected += "ab\n\xc3\xa9";
  }
  for (bool zero : {false, true}) {
    std::string input = text + (zero ? "\\u0000tail\"" : "\"");
    json_object* o = nullptr;
    ASSERT_EQ(Parse(input.c_str(), &o), 0) << zero;
    // The std::string is built from the NUL-terminated result, so it compares up to the first NUL.
    EXPECT_EQ(std::string(json_object_get_string(o)), expected) << zero;
    json_object_put(o);
  }
}

// Decimal texts read to the same double as the C library's strtod: short fractions, long ones,
// 17-digit ones as "%.17g" writes them, and integer-only and exponent forms.
TEST(JsonRead, NumbersMatchStrtod) {
  std::mt19937_64 rng(7);
  std::vector<std::string> texts = {"0.5", "-0.0", "0.1", "123456789012345.678", "9007199254740993.5",
                                    "0.0000000000000000000001", "1.00000000000000000000001", "-12.250"};
  char buf[64];
  for (int i = 0; i < 20000; i++) {
    // From 2 to 20 digits, with the point put after at least one digit and before the last one.
    int digits = 2 + static_cast<int>(rng() % 19);
    std::string t;
    for (int k = 0; k < digits; k++) t += static_cast<char>('0' + rng() % 10);
    t.insert(1 + rng() % static_cast<uint64_t>(digits - 1), ".");
    // Every odd round gives a negative text.
    texts.push_back((i & 1) != 0 ? "-" + t : t);
    double d;
    // A random bit pattern turned into a double; "%.17g" prints enough digits for that double to
    // read back exactly.
    uint64_t b = rng() % 0x7FEFFFFFFFFFFFFFull;
    memcpy(&d, &b, sizeof d);
    snprintf(buf, sizeof buf, "%.17g", d);
    texts.push_back(buf);
    // Values below about 100.3 whose decimal expansions run past 17 digits.
    snprintf(buf, sizeof buf, "%.17g", static_cast<double>(rng() % 100000) / 997.0);
    texts.push_back(buf);
  }
  for (const std::string& t : texts) {
    json_object* o = nullptr;
    ASSERT_EQ(Parse(t.c_str(), &o), 0) << t;
    double want = strtod(t.c_str(), nullptr);
    double got = json_object_get_double(o);
    // The bit patterns are compared, so -0.0 against 0.0 or a one-unit difference fails where a
    // double comparison might pass.
    ASSERT_EQ(memcmp(&want, &got, sizeof want), 0) << t;
    json_object_put(o);
  }
}

TEST(JsonRead, NullIsANullPointer) {
  // Preset to a non-null sentinel, so the test proves the parse itself stores nullptr.
  json_object* o = reinterpret_cast<json_object*>(1);
  EXPECT_EQ(Parse(" null ", &o), 0);
  EXPECT_EQ(o, nullptr);
  // The array holds one element, and that element reads back as a null pointer.
  EXPECT_EQ(Parse("[null]", &o), 0);
  EXPECT_EQ(json_object_array_length(o), 1);
  EXPECT_EQ(json_object_array_get_idx(o, 0), nullptr);
  json_object_put(o);
}

// Each case gives the code in tok->err and the offset where the reader stopped: "nulx" stops at 3,
// on the x, and "   " at 3, its end.
TEST(JsonRead, Errors) {
  struct Case {
    const char* text;
    int err;
    int offset;
  } cases[] = {
      {"", 3, 0},
      {"   ", 3, 3},
      {"nul", 3, 3},
      {"nulx", 5, 3},
      {"trux", 6, 3},
      {"[1,,2]", 4, 3},
      {"[1 2]", 8, 3},
      {"{\"a\" 1}", 10, 5},
      {"{\"a\":1 \"b\":2}", 11, 7},
      {"{a:1}", 9, 1},
      {"{\"a\":1,,}", 9, 7},
      {"[1,", 3, 3},
      {"\"abc", 3, 4},
      {"-", 7, 0},
      {"[-x]", 7, 1},
      {"\"\\x\"", 12, 2},
      {"\"\\u12G4\"", 12, 5},
      {"/x 1", 13, 1},
      {"/* never closed", 3, 15},
      {"+1", 4, 0},
      {"]", 4, 0},
      {"\xc3\xa9", 4, 0},
      {"[\xc0\x80]", 3, 1},
      {"\"\xc3", 3, 1},
  };
  for (const Case& c : cases) {
    // A non-null sentinel, so each failure is seen to store nullptr in *out.
    json_object* o = reinterpret_cast<json_object*>(1);
    std::string console;
    EXPECT_EQ(Parse(c.text, &o, &console), c.err) << c.text;
    EXPECT_EQ(o, nullptr) << c.text;
    char want[160];
    // The expected message is built from json_tokener_errors at the case's code, so the printed
    // text and the number have to agree.
    snprintf(want, sizeof want, "json_tokener_parse_ex: error %s at offset %d\n", json_tokener_errors[c.err], c.offset);
    EXPECT_EQ(console, want) << c.text;
  }
}

TEST(JsonRead, DepthLimit) {
  // levels opening brackets, the number 1, then the same number of closing brackets.
  auto nested = [](int levels) {
    std::string s(static_cast<size_t>(levels), '[');
    s += "1";
    s += std::string(static_cast<size_t>(levels), ']');
    return s;
  };
  json_object* o = nullptr;
  // 128 brackets: the innermost element lies at depth 128.
  EXPECT_EQ(Parse(nested(127).c_str(), &o), 0);
  json_object_put(o);
  EXPECT_EQ(Parse(nested(128).c_str(), &o), json_tokener_error_depth);
  // A million unclosed brackets give the depth error, not an end-of-input error, so the limit
  // trips long before the end of the text.
  std::string deep(1000000, '[');
  EXPECT_EQ(Parse(deep.c_str(), &o), json_tokener_error_depth);
  std::string objects;
  for (int i = 0; i < 200; i++) objects += "{\"a\":";
  // Unclosed objects count toward the same limit as arrays.
  EXPECT_EQ(Parse(objects.c_str(), &o), json_tokener_error_depth);
}

// With a level to keep to, each value lying deeper reads as null in its container (the top-level
// value lies at level 0), however deep it goes, and the rest is kept; its text is still read as
// strictly as any other.
TEST(JsonRead, ValuesPastTheLevelKeptReadAsNull) {
  auto nested = [](int levels, const char* inner) {
    return std::string(static_cast<size_t>(levels), '[') + inner + std::string(static_cast<size_t>(levels), ']');
  };
  std::string objects;
  for (int i = 0; i < 300; i++) objects += "{\"a\": ";
  // 300 objects, each nested in the "a" member of the one outside it, closed by 300 braces.
  objects += "1" + std::string(300, '}');
  struct Case {
    const char* what;
    std::string text;
    int keep;
    const char* printed;  // null: the read fails with err
    int err;
  } cases[] = {
      {"an array past level 1", "{\"a\": [[1]], \"b\": 2}", 1, "{ \"a\": [ null ], \"b\": 2 }", 0},
      {"a member past level 2", "{\"a\": [{\"k\": [1]}, 3], \"b\": 2}", 2, "{ \"a\": [ { \"k\": null }, 3 ], \"b\": 2 }", 0},
      {"scalars past level 1", "[1, [2, [3]], 4]", 1, "[ 1, [ null, null ], 4 ]", 0},
      {"nothing past the level", "[1, [2]]", 2, "[ 1, [ 2 ] ]", 0},
      {"strings and comments holding brackets",
       "{\"a\": [[\"]\", \"}\\\"\", '['], /* ] */ {\"k\": \"v\", // }\n \"l\": [true, null, -1.5e3]}], \"b\": 1}", 1,
       "{ \"a\": [ null, null ], \"b\": 1 }", 0},
      {"the value at level 127 kept", "[" + nested(126, "1") + ", 2]", 127, nullptr, 0},
      {"the value at level 128 dropped", "[" + nested(127, "1") + ", 2]", 200, nullptr, 0},
      {"a million levels", "{\"a\": " + nested(1000000, "") + ", \"b\": 2}", 3, "{ \"a\": [ [ [ null ] ] ], \"b\": 2 }", 0},
      {"300 objects", "[" + objects + ", 5]", 2, "[ { \"a\": { \"a\": null } }, 5 ]", 0},
      {"brackets that do not pair", "{\"a\": [[1}], \"b\": 2}", 1, nullptr, json_tokener_error_parse_array},
      {"a missing key separator", "{\"a\": [{\"k\" 1}], \"b\": 2}", 1, nullptr, json_tokener_error_parse_object_key_sep},
      {"a bad literal", "{\"a\": [[nul]]}", 1, nullptr, json_tokener_error_parse_null},
      {"the end inside a dropped value", "{\"a\": [[[1, 2", 1, nullptr, json_tokener_error_parse_eof},
  };
  for (const Case& c : cases) {
    json_tokener* tok = json_tokener_new();
    // keep_depth must be set before the parse starts.
    tok->keep_depth = c.keep;
    testing::internal::CaptureStdout();
    json_object* o = json_tokener_parse_ex(tok, c.text.c_str(), -1);
    const std::string console = testing::internal::GetCapturedStdout();
    // Three kinds of case: an expected error, an expected printed tree, and the two limit cases,
    // which are checked by walking down.
    if (c.printed == nullptr && c.err != 0) {
      EXPECT_EQ(tok->err, c.err) << c.what;
      EXPECT_EQ(o, nullptr) << c.what;
    } else if (c.printed != nullptr) {
      EXPECT_EQ(tok->err, 0) << c.what << ": " << console;
      EXPECT_EQ(Print(o), c.printed) << c.what;
    } else {
      // At the reader's limit: the innermost scalar is kept at level 127 and dropped at 128.
      ASSERT_EQ(tok->err, 0) << c.what << ": " << console;
      json_object* inner = json_object_array_get_idx(o, 0);
      int level = 1;
      // Walks down the first elements while they are arrays, counting levels. A dropped value is a
      // null pointer, whose type is not array, so the walk ends on it.
      for (; json_object_get_type(inner) == json_type_array; ++level) inner = json_object_array_get_idx(inner, 0);
      EXPECT_EQ(Print(inner), level == 127 ? "1" : "null") << c.what << " at " << level;
      // Even with keep 200, the reader's own limit drops the innermost value at level 128.
      EXPECT_EQ(level, c.keep == 127 ? 127 : 128) << c.what;
      EXPECT_EQ(Print(json_object_array_get_idx(o, 1)), "2") << c.what;
    }
    json_object_put(o);
    json_tokener_free(tok);
  }
  // Without a level to keep to, the reader's limit fails the whole text.
  json_object* o = nullptr;
  // The same text that kept its value at level 127 above fails as a whole once no keep_depth is
  // set.
  EXPECT_EQ(Parse(("[" + nested(127, "1") + ", 2]").c_str(), &o), json_tokener_error_depth);
}

TEST(JsonRead, LengthBoundedInputAndParseHelper) {
  json_tokener* tok = json_tokener_new();
  // A length of 5 bounds the input, so "xyz" is never looked at.
  json_object* o = json_tokener_parse_ex(tok, "[1,2]xyz", 5);
  EXPECT_EQ(tok->err, 0);
  EXPECT_EQ(Print(o), "[ 1, 2 ]");
  json_object_put(o);
  testing::internal::CaptureStdout();
  // Cutting before the closing bracket leaves the array open, giving the end-of-input error.
  o = json_tokener_parse_ex(tok, "[1,2]", 4);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(tok->err, json_tokener_error_parse_eof);
  json_tokener_free(tok);

  testing::internal::CaptureStdout();
  // A failed parse returns its error code negated in the pointer, -3 for this open object;
  // json_parse_failed tells such values from real trees.
  json_object* bad = json_tokener_parse("{");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(json_parse_failed(bad));
  EXPECT_EQ(reinterpret_cast<intptr_t>(bad), -3);
  json_object* good = json_tokener_parse("{\"x\":[1.5]}");
  EXPECT_FALSE(json_parse_failed(good));
  EXPECT_EQ(Print(good), "{ \"x\": [ 1.5 ] }");
  json_object_put(good);
}

TEST(JsonRead, TextEndingAtTheEdgeOfReadableMemoryIsReadWithinIt) {
  // The string scan reads words ahead; text whose terminator is the last readable byte, with
  // unreadable memory right after it, must still parse (a read past the page would fault here).
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Two pages, with the second made unreadable below, so any read past the first page's end
  // faults.
  char* block = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(block, MAP_FAILED);
  ASSERT_EQ(mprotect(block + page, page, PROT_NONE), 0);
  // Tails from 0 to 23 shift where each string ends relative to word boundaries.
  for (int tail = 0; tail < 24; tail++) {
    std::string text = "{\"key\": [\"" + std::string(static_cast<size_t>(40 + tail), 'x') + "\", \"" +
                       std::string(static_cast<size_t>(tail), 'y') + "\"]}";
    // Places the text so that its NUL is the last readable byte.
    char* start = block + page - text.size() - 1;
    memcpy(start, text.c_str(), text.size() + 1);
    json_object* o = json_tokener_parse(start);
    ASSERT_FALSE(json_parse_failed(o)) << tail;
    json_object* values = json_object_object_get(o, "key");
    ASSERT_EQ(json_object_array_length(values), 2);
    EXPECT_EQ(std::string(json_object_get_string(json_object_array_get_idx(values, 1))),
              std::string(static_cast<size_t>(tail), 'y'));
    json_object_put(o);
    // An unterminated string running into the end of the text is still an end-of-input error.
    testing::internal::CaptureStdout();
    std::string open = "[\"" + std::string(static_cast<size_t>(tail), 'z');
    start = block + page - open.size() - 1;
    memcpy(start, open.c_str(), open.size() + 1);
    json_object* bad = json_tokener_parse(start);
    testing::internal::GetCapturedStdout();
    // The unterminated string comes back as the negated end-of-input code.
    EXPECT_EQ(reinterpret_cast<intptr_t>(bad), -static_cast<intptr_t>(json_tokener_error_parse_eof)) << tail;
  }
  munmap(block, 2 * page);
}

// Text from the printer parses again and prints identically, so the reader accepts every escape
// and number form the writer produces.
TEST(JsonRead, PrintedTextReadsBack) {
  const char* text =
      "{ \"s\": \"a\\\"b\\/c\\u0001\", \"n\": [ 1, -2.5, 1e300, true, null, { } ], \"o\": { \"x\": [ ] } }";
  json_object* o = nullptr;
  ASSERT_EQ(Parse(text, &o), 0);
  std::string once = Print(o);
  json_object* again = nullptr;
  ASSERT_EQ(Parse(once.c_str(), &again), 0);
  EXPECT_EQ(Print(again), once);
  json_object_put(o);
  json_object_put(again);
}

TEST(JsonUtf8, DecodeAndSize) {
  EXPECT_EQ(utf8_get_charW("A"), 0x41u);
  EXPECT_EQ(utf8_get_charW("\xc3\xa9"), 0xE9u);
  EXPECT_EQ(utf8_get_charW("\xe2\x82\xac"), 0x20ACu);
  EXPECT_EQ(utf8_get_charW("\xf0\x9f\x98\x80"), 0x1F600u);
  // Each size is checked at the largest code point that still fits it, and 0x10000 is the first
  // that needs four bytes.
  EXPECT_EQ(utf8_char_sizeW(0x7F), 1);
  EXPECT_EQ(utf8_char_sizeW(0x7FF), 2);
  EXPECT_EQ(utf8_char_sizeW(0xFFFF), 3);
  EXPECT_EQ(utf8_char_sizeW(0x10000), 4);
}

}  // namespace
