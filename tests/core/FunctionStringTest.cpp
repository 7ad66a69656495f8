// The conversion and string built-ins and the UTF-8 helpers (ctest runs this with
// LC_ALL=C.UTF-8).
#include <cstring>

#include "core/BuiltinTestUtil.h"
#include "core/UTF8.h"

namespace {

using FunctionString = BuiltinTest;

const char kHello[] = "h\xC3\xA9llo";  // 'héllo': five characters, six bytes

TEST_F(FunctionString, CountsCharactersAndBytes) {
  // Length counts characters while byte length counts bytes. Character positions start at 1, so
  // position 2 is the accented character (233), though position 0 also gives the first character.
  // Past the end, string_char_at gives "" and string_ord_at gives -1. ord of an empty string is 0.
  EXPECT_EQ(5, Num("string_length", {Str(kHello)}));
  EXPECT_EQ(6, Num("string_byte_length", {Str(kHello)}));
  EXPECT_EQ(233, Num("string_ord_at", {Str(kHello), Real(2)}));
  EXPECT_EQ("\xC3\xA9", Text(Call("string_char_at", {Str(kHello), Real(2)})));
  EXPECT_EQ("h", Text(Call("string_char_at", {Str(kHello), Real(0)})));
  EXPECT_EQ("", Text(Call("string_char_at", {Str("abc"), Real(4)})));
  EXPECT_EQ(-1, Num("string_ord_at", {Str("abc"), Real(4)}));
  EXPECT_EQ(-1, Num("string_ord_at", {Str(""), Real(1)}));
  EXPECT_EQ(233, Num("ord", {Str("\xC3\xA9x")}));
  EXPECT_EQ(0, Num("ord", {Str("")}));
}

TEST_F(FunctionString, TextResults) {
  struct Case {
    const char* name;
    std::initializer_list<QZRValue> args;
    const char* expected;
  };
  // string_copy from 0 behaves like a copy from 1, and lengths past the end are clipped. Insert at
  // 0 prepends, at 99 appends, and positions count characters. string_replace changes only the
  // first match, and an empty search leaves replace_all's input unchanged. string_format returns a
  // non-number argument as it is. string gives whole numbers without decimals and others with two.
  const Case cases[] = {
      {"string_copy", {Str("abcdef"), Real(0), Real(2)}, "ab"},
      {"string_copy", {Str("abcdef"), Real(5), Real(10)}, "ef"},
      {"string_copy", {Str("abc"), Real(9), Real(2)}, ""},
      {"string_delete", {Str("abcdef"), Real(2), Real(100)}, "a"},
      {"string_delete", {Str("abc"), Real(4), Real(1)}, "abc"},
      {"string_insert", {Str("XY"), Str("abc"), Real(0)}, "XYabc"},
      {"string_insert", {Str("XY"), Str("abc"), Real(99)}, "abcXY"},
      {"string_insert", {Str("-"), Str(kHello), Real(3)}, "h\xC3\xA9-llo"},
      {"string_replace", {Str("aXbXc"), Str("X"), Str("--")}, "a--bXc"},
      {"string_replace_all", {Str("aXbXc"), Str("X"), Str("--")}, "a--b--c"},
      {"string_replace_all", {Str("abc"), Str(""), Str("--")}, "abc"},
      {"string_format", {Real(3.14159), Real(5), Real(2)}, "    3.14"},
      {"string_format", {Real(-1.5), Real(6), Real(2)}, "    -1.50"},
      {"string_format", {Str("x"), Real(6), Real(2)}, "x"},
      {"chr", {Real(233)}, "\xC3\xA9"},
      {"chr", {Real(0)}, ""},
      {"chr", {Real(-1)}, "\x7F"},
      {"chr", {Real(0x1F600)}, "\xF0\x9F\x98\x80"},
      {"ansi_char", {Real(0x141)}, "A"},
      {"string_hash_to_newline", {Str("a#b")}, "a\r\nb"},
      {"string_hash_to_newline", {Str("a\\#b")}, "a\\#b"},
      {"string_lettersdigits", {Str("a-1 \xC3\xA9")}, "a1"},
      {"string_letters", {Str("a-1B")}, "aB"},
      {"string_digits", {Str("a-1B2")}, "12"},
      {"string_repeat", {Str("ab"), Real(3)}, "ababab"},
      {"string_repeat", {Str("ab"), Real(-1)}, ""},
      {"string_upper", {Str("abc\xC3\xA9")}, "ABC\xC3\x89"},
      {"string_lower", {Str("ABC")}, "abc"},
      {"string", {Real(3)}, "3"},
      {"string", {Real(2.5)}, "2.50"},
  };
  // string_hash_to_newline turns '#' into CR LF but leaves a backslash-escaped '#' untouched,
  // backslash included. string_lettersdigits keeps only ASCII letters and digits, while
  // string_upper also changes the two-byte character.
  for (const Case& c : cases) EXPECT_EQ(c.expected, Text(Call(c.name, c.args))) << c.name;
}

TEST_F(FunctionString, Positions) {
  struct Case {
    const char* name;
    std::initializer_list<QZRValue> args;
    double expected;
  };
  // Positions start at 1, and 0 means not found. An empty search gives 0 for string_pos, 2 for
  // string_pos_ext from 1, and the length, 3, for string_last_pos. string_pos_ext searches after
  // the given position, so from 2 it finds the "b" at 4. string_count counts overlapping matches,
  // so "aa" occurs 3 times in "aaaa". string_byte_at clamps its index to the first and last bytes
  // and gives 0 for an empty string.
  const Case cases[] = {
      {"string_pos", {Str(""), Str("abc")}, 0},
      {"string_pos", {Str("b"), Str("abcb")}, 2},
      {"string_pos", {Str("l"), Str(kHello)}, 3},
      {"string_pos_ext", {Str(""), Str("abc"), Real(1)}, 2},
      {"string_pos_ext", {Str("b"), Str("abcb"), Real(2)}, 4},
      {"string_pos_ext", {Str("b"), Str("abcb"), Real(-1)}, 0},
      {"string_last_pos", {Str(""), Str("abc")}, 3},
      {"string_last_pos", {Str("b"), Str("abcb")}, 4},
      {"string_last_pos", {Str("x"), Str("")}, 0},
      {"string_last_pos_ext", {Str("b"), Str("abcb"), Real(3)}, 2},
      {"string_last_pos_ext", {Str("b"), Str("abcb"), Real(0)}, 0},
      {"string_last_pos_ext", {Str("abcde"), Str("abc"), Real(9)}, 0},
      {"string_count", {Str("aa"), Str("aaaa")}, 3},
      {"string_count", {Str(""), Str("abc")}, 3},
      {"string_count", {Str("\xC3\xA9"), Str("\xC3\xA9\xC3\xA9x")}, 2},
      {"string_byte_at", {Str("abc"), Real(10)}, 99},
      {"string_byte_at", {Str("abc"), Real(-3)}, 97},
      {"string_byte_at", {Str(""), Real(1)}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Num(c.name, c.args)) << c.name;
}

TEST_F(FunctionString, SetByteAt) {
  // Byte positions start at 1, so position 2 gets the value 66. Past the end the call raises, or
  // returns the string unchanged once errors are suppressed.
  EXPECT_EQ("aBc", Text(Call("string_set_byte_at", {Str("abc"), Real(2), Real(66)})));
  EXPECT_EQ("string_set_byte_at : index beyond end of string", Raised("string_set_byte_at", {Str("abc"), Real(4), Real(65)}));
  g_fSuppressErrors = true;
  EXPECT_EQ("abc", Text(Call("string_set_byte_at", {Str("abc"), Real(4), Real(65)})));
}

TEST_F(FunctionString, Conversions) {
  // bool of 0.7 is true, int64 drops the fraction of 5.9, and real parses numeric text.
  QZRValue b = Call("bool", {Real(0.7)});
  EXPECT_EQ(static_cast<uint32_t>(VALUE_BOOL), b.kind);
  EXPECT_EQ(1.0, b.val);
  QZRValue i = Call("int64", {Real(5.9)});
  EXPECT_EQ(static_cast<uint32_t>(VALUE_INT64), i.kind);
  EXPECT_EQ(5, i.v64);
  EXPECT_EQ(12.5, Num("real", {Str("12.5")}));
}

TEST(UTF8, CutOffCharactersStopAtTheEnd) {
  const char cut[] = "a\xE2\x82";  // a 3-byte lead with one continuation byte, then the end
  // The cut-off lead still counts as one character. Extraction stops at the terminator instead of
  // reading past it.
  EXPECT_EQ(2, utf8_strlen(cut));
  const char* p = cut + 1;
  utf8_extract_char(&p);
  EXPECT_EQ(cut + 3, p);
  EXPECT_EQ(0, utf8_strcmp(kHello, kHello));
  EXPECT_LT(utf8_strcmp("ab", "abc"), 0);
  EXPECT_EQ(0, utf8_stricmp("ABC", "abc"));
  EXPECT_EQ(0, utf8_strncmp("abX", "abY", 2));
  EXPECT_STREQ("llo", utf8_strstr(kHello, "llo"));
  const char path[] = "a/b\\c.d";
  // Both characters count as separators, and the one found is the backslash.
  EXPECT_EQ(path + 3, utf8_strrchr(path, '/', '\\'));
  // Non-ASCII characters are dropped from an allocated copy that the caller frees. An empty input
  // gives null.
  char* ascii = UTF8ToASCII(kHello);
  EXPECT_STREQ("hllo", ascii);
  QZFree(ascii);
  EXPECT_EQ(nullptr, UTF8ToASCII(""));
  // StringPos gives 2 for the same search where string_pos gives 3.
  EXPECT_EQ(2, StringPos("l", kHello));
}

TEST(UTF8, ReplaceHashIsTheOlderRule) {
  char text[] = "a#b\\#c";
  // In-place rewrite: '#' becomes a single newline, and a backslash before '#' is removed, leaving
  // the '#'. The return value is the new length, 5.
  EXPECT_EQ(5, String_Replace_Hash(text));
  EXPECT_STREQ("a\nb#c", text);
}

}  // namespace
