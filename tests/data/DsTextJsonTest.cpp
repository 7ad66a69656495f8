// Container text (ds_list_write / read, ds_map_write / read) and the JSON conversions json_encode,
// json_decode, json_stringify and json_parse, with the game's save-file structure.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/DataEntries.h"
#include "core/Function_String.h"
#include "core/ObjectProperties.h"
#include "core/QZKQLException.h"
#include "core/ScriptObject.h"
#include "core/VariableNames.h"
#include "data/DS_Map.h"
#include "data/JsonConvert.h"
#include "DsTestUtil.h"

namespace {

Val Encode(const Val& map) {
  Val r;
  RValue arg = map.v;
  F_JsonEncode(r.v, nullptr, nullptr, 1, &arg);
  return r;
}

// json_decode, or with keep the game's decode keeping values to that level; the parse error lines
// it prints are returned in *console.
Val Decode(const Val& text, std::string* console = nullptr, int keep = 0) {
  Val r;
  RValue arg = text.v;
  testing::internal::CaptureStdout();
  if (keep > 0) {
    g_QZDataEntries.jsonDecodeKeeping(r.v, arg, keep);
  } else {
    F_JsonDecode(r.v, nullptr, nullptr, 1, &arg);
  }
  std::string out = testing::internal::GetCapturedStdout();
  if (console != nullptr) *console = out;
  return r;
}

Val Stringify(const Val& v) {
  Val r;
  RValue arg = v.v;
  F_JsonEncodeExt(r.v, nullptr, nullptr, 1, &arg);
  return r;
}

TEST_F(DsTest, ContainerTextIsTheStoredFormat) {
  Val l = Call("ds_list_create", {});
  EXPECT_EQ(Call("ds_list_write", {l}).Text(), "2F01000000000000");
  Call("ds_list_add", {l, 1, "a"});
  EXPECT_EQ(Call("ds_list_write", {l}).Text(), "2F01000002000000" "00000000000000000000F03F" "010000000100000061");

  Val m = Call("ds_map_create", {});
  Call("ds_map_add", {m, "k", Val(Int32(5))});
  EXPECT_EQ(Call("ds_map_write", {m}).Text(), "93010000010000000100000001000000" "6B" "0700000005000000");

  // Values of every carried kind read back with their kind and payload.
  Val l2 = Call("ds_list_create", {});
  RValue b;
  b.val = 1;
  b.flags = 0;
  b.kind = VALUE_BOOL;
  RValue p;
  p.ptr = reinterpret_cast<void*>(0x1234);
  p.flags = 0;
  p.kind = VALUE_PTR;
  Val arr;
  RValue e0 = Real(7);
  SET_RValue(&arr.v, &e0, nullptr, 1);
  Call("ds_list_add", {l2, Val(b), Val(Int64(-5)), Val(p), Val(Undefined()), arr, Val(Int32(-9))});
  Val text = Call("ds_list_write", {l2});
  Val l3 = Call("ds_list_create", {});
  Call("ds_list_read", {l3, text});
  EXPECT_EQ(Call("ds_list_find_value", {l3, 0.0}).Kind(), VALUE_BOOL);
  EXPECT_EQ(Call("ds_list_find_value", {l3, 1}).v.v64, -5);
  EXPECT_EQ(Call("ds_list_find_value", {l3, 2}).v.ptr, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(Call("ds_list_find_value", {l3, 3}).Kind(), VALUE_UNDEFINED);
  Val a3 = Call("ds_list_find_value", {l3, 4});
  ASSERT_EQ(a3.Kind(), VALUE_ARRAY);
  EXPECT_EQ(a3.v.pRefArray->m_length, 2);
  EXPECT_EQ(a3.v.pRefArray->m_pArray[1].val, 7);
  EXPECT_EQ(Call("ds_list_find_value", {l3, 5}).v.v32, -9);
  EXPECT_EQ(Call("ds_list_write", {l3}).Text(), text.Text());
}

TEST_F(DsTest, ContainerTextReadersRefuseOtherKindsAndShortTexts) {
  Val l = Call("ds_list_create", {});
  Call("ds_list_add", {l, 1});
  Val listText = Call("ds_list_write", {l});
  Val m = Call("ds_map_create", {});
  Call("ds_map_add", {m, "x", 1});
  Call("ds_map_read", {m, listText});
  EXPECT_EQ(Call("ds_map_size", {m}).Num(), 0);  // a failed map read leaves it empty
  Call("ds_map_add", {m, "x", 1});
  Call("ds_list_read", {l, Call("ds_map_write", {m})});
  EXPECT_EQ(Call("ds_list_size", {l}).Num(), 1);  // a failed list read leaves it unchanged

  // Counts larger than the text holds fail the read and leave the container empty.
  Call("ds_list_read", {l, "2F010000FFFFFF7F"});
  EXPECT_EQ(Call("ds_list_size", {l}).Num(), 0);
  Call("ds_list_add", {l, 1});
  Call("ds_list_read", {l, "2F0100000100000002000000FFFFFF7F"});  // an array of 2^31-1 elements
  EXPECT_EQ(Call("ds_list_size", {l}).Num(), 0);
  Call("ds_map_read", {m, "93010000FFFF0000"});
  EXPECT_EQ(Call("ds_map_size", {m}).Num(), 0);

  // A marked handle is written as its number: the read copy does not own it.
  Val inner = Call("ds_map_create", {});
  Val owner = Call("ds_list_create", {});
  Call("ds_list_add", {owner, inner});
  Call("ds_list_mark_as_map", {owner, 0.0});
  Val copy = Call("ds_list_create", {});
  Call("ds_list_read", {copy, Call("ds_list_write", {owner})});
  EXPECT_EQ(Call("ds_list_is_map", {copy, 0.0}).Num(), 0);
  Call("ds_list_destroy", {copy});
  EXPECT_EQ(Call("ds_exists", {inner, 1}).Num(), 1);

  // Unsupported kind codes read back as undefined, and never as marked values.
  Val odd = Call("ds_list_create", {});
  Call("ds_list_read", {odd, "2F0100000200000006000000050000C0"});
  EXPECT_EQ(Call("ds_list_size", {odd}).Num(), 2);
  EXPECT_EQ(Call("ds_list_find_value", {odd, 0.0}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_list_is_map", {odd, 1}).Num(), 0);
}

TEST_F(DsTest, MapTextFormsAndDuplicateKeys) {
  Val m = Call("ds_map_create", {});
  // Two entries with the key "k": the first wins.
  Call("ds_map_read", {m, "9301000002000000" "01000000010000006B" "0700000001000000" "01000000010000006B" "0700000002000000"});
  EXPECT_EQ(Call("ds_map_size", {m}).Num(), 1);
  EXPECT_EQ(Call("ds_map_find_value", {m, "k"}).v.v32, 1);

  Call("ds_map_read", {m, "1:6B:3FF0000000000000"});
  EXPECT_EQ(Call("ds_map_find_value", {m, "k"}).Num(), 1);
  Call("ds_map_read", {m, "3:6B:6C,3:6D:6E"});
  EXPECT_EQ(Call("ds_map_find_value", {m, "k"}).Text(), "l");
  EXPECT_EQ(Call("ds_map_find_value", {m, "m"}).Text(), "n");
  Call("ds_map_read", {m, "3:6B:61,3:6B:62"});
  EXPECT_EQ(Call("ds_map_size", {m}).Num(), 2);  // the legacy form keeps both
  Call("ds_map_read", {m, "1:6B"});                // ends after its key: nothing is read
  EXPECT_EQ(Call("ds_map_size", {m}).Num(), 0);

  // Version 2 list texts: an array with row count 1 is flat, with 2 it is an array of arrays.
  Val l = Call("ds_list_create", {});
  Call("ds_list_read", {l, "2E01000001000000" "02000000" "01000000" "02000000" "00000000000000000000F03F" "000000000000000000000040"});
  Val flat = Call("ds_list_find_value", {l, 0.0});
  ASSERT_EQ(flat.Kind(), VALUE_ARRAY);
  EXPECT_EQ(flat.v.pRefArray->m_length, 2);
  Call("ds_list_read", {l, "2E01000001000000" "02000000" "02000000" "01000000" "00000000000000000000F03F" "00000000"});
  Val rows = Call("ds_list_find_value", {l, 0.0});
  ASSERT_EQ(rows.Kind(), VALUE_ARRAY);
  ASSERT_EQ(rows.v.pRefArray->m_length, 2);
  EXPECT_EQ(RValue_Kind(&rows.v.pRefArray->m_pArray[0]), VALUE_ARRAY);
}

TEST_F(DsTest, JsonEncodeIsExact) {
  Val m = Call("ds_map_create", {});
  EXPECT_EQ(Encode(m).Text(), "{ }");
  Call("ds_map_add", {m, "a", 1});
  Call("ds_map_add", {m, "b", "x"});
  EXPECT_EQ(Encode(m).Text(), "{ \"b\": \"x\", \"a\": 1.0 }");

  Val n = Call("ds_map_create", {});
  Call("ds_map_add", {n, "p", 0.1});
  Call("ds_map_add", {n, "i", Val(Int64(2147483647))});
  Call("ds_map_add", {n, "j", Val(Int64((1ll << 53) + 1))});
  Call("ds_map_add", {n, 2, Val(Int32(-3))});
  Call("ds_map_add", {n, 2.5, Val(Undefined())});
  std::string text = Encode(n).Text();
  EXPECT_NE(text.find("\"p\": 0.10000000000000000555111512312578"), std::string::npos) << text;
  EXPECT_NE(text.find("\"i\": 2147483647.0"), std::string::npos) << text;
  EXPECT_NE(text.find("\"j\": \"@i64@20000000000001$i64$\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"2\": -3"), std::string::npos) << text;
  EXPECT_NE(text.find("\"2.50\": null"), std::string::npos) << text;

  // The int64 string decodes back to the same int64.
  Val d = Decode(Val(text.c_str()));
  ASSERT_GE(d.Num(), 0);
  Val j = Call("ds_map_find_value", {d, "j"});
  EXPECT_EQ(j.Kind(), VALUE_INT64);
  EXPECT_EQ(j.v.v64, (1ll << 53) + 1);

  // A number equal to a handle is a number; with the mark it is the nested map; a map that
  // contains itself encodes the inner occurrence as null.
  Val outer = Call("ds_map_create", {});
  Call("ds_map_add", {outer, "plain", m});
  Call("ds_map_add_map", {outer, "nested", m});
  Call("ds_map_add_map", {outer, "self", outer});
  // Buckets: "nested" 22, "plain" 48, "self" 156.
  EXPECT_EQ(Encode(outer).Text(), "{ \"nested\": { \"b\": \"x\", \"a\": 1.0 }, \"plain\": " +
                                      std::to_string(static_cast<int>(m.Num())) + ".0, \"self\": null }");
  Call("ds_map_delete", {outer, "self"});

  EXPECT_EQ(Encode(Val(999)).Kind(), VALUE_STRING);
  EXPECT_EQ(Encode(Val(999)).v.pRefString->m_thing, nullptr);
}

TEST_F(DsTest, JsonDecodeForms) {
  Val d = Decode(Val("[1,2]"));
  ASSERT_GE(d.Num(), 0);
  EXPECT_EQ(Call("ds_map_is_list", {d, "default"}).Num(), 1);
  Val list = Call("ds_map_find_value", {d, "default"});
  EXPECT_EQ(Call("ds_list_size", {list}).Num(), 2);

  Val five = Decode(Val(5));
  EXPECT_EQ(Call("ds_map_find_value", {five, "default"}).Text(), "5.00");
  Val hello = Decode(Val("  hello "));
  EXPECT_EQ(Call("ds_map_find_value", {hello, "default"}).Text(), "  hello ");
  Val bom = Decode(Val("\xEF\xBB\xBF{\"a\":true,\"n\":null,\"l\":[null,false],}"));
  EXPECT_EQ(Call("ds_map_find_value", {bom, "a"}).Kind(), VALUE_REAL);
  EXPECT_EQ(Call("ds_map_find_value", {bom, "a"}).Num(), 1);
  Val nul = Call("ds_map_find_value", {bom, "n"});
  EXPECT_EQ(nul.Kind(), VALUE_PTR);
  EXPECT_EQ(nul.v.ptr, nullptr);
  Val l = Call("ds_map_find_value", {bom, "l"});
  EXPECT_EQ(Call("ds_list_find_value", {l, 0.0}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_list_find_value", {l, 1}).Num(), 0);

  // A broken object text is retried as a string.
  Val broken = Decode(Val("{x}"));
  EXPECT_EQ(Call("ds_map_find_value", {broken, "default"}).Text(), "{x}");

  std::string console;
  std::string deep(200, '[');
  deep += std::string(200, ']');
  EXPECT_EQ(Decode(Val(deep.c_str()), &console).Num(), -1);
  EXPECT_NE(console.find("json_tokener_parse_ex: error nesting to deep at offset"), std::string::npos);
  // Decoded keeping values to a level, a value lying deeper reads as null (undefined in a list),
  // the rest of the text decoded.
  Val kept = Decode(Val(("{\"m\": {\"x\": " + deep + "}, \"l\": " + deep + ", \"b\": 2}").c_str()), &console, 1);
  ASSERT_GE(kept.Num(), 0) << console;
  EXPECT_EQ(console, "");
  Val dropped = Call("ds_map_find_value", {Call("ds_map_find_value", {kept, "m"}), "x"});
  EXPECT_EQ(dropped.Kind(), VALUE_PTR);
  EXPECT_EQ(dropped.v.ptr, nullptr);
  Val list2 = Call("ds_map_find_value", {kept, "l"});
  EXPECT_EQ(Call("ds_list_size", {list2}).Num(), 1);
  EXPECT_EQ(Call("ds_list_find_value", {list2, 0.0}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_map_find_value", {kept, "b"}).Num(), 2);
  Val noText;
  QZCreateString(&noText.v, static_cast<const char*>(nullptr));
  EXPECT_EQ(Decode(noText).Num(), -1);
}

TEST_F(DsTest, SaveFileStructureRoundTrips) {
  Val record = Call("ds_map_create", {});
  Call("ds_map_add", {record, "STARS", 120});
  Val upgrades = Call("ds_list_create", {});
  Call("ds_list_add", {upgrades, 1, 0.0, 2});
  Call("ds_map_add", {record, "UPGRADES", Call("ds_list_write", {upgrades})});
  Val sound = Call("ds_map_create", {});
  Call("ds_map_add", {sound, "MUSIC", 0.5});
  Val root = Call("ds_map_create", {});
  Call("ds_map_add_map", {root, "PERMANENTRECORD", record});
  Call("ds_map_add_map", {root, "SOUNDCONTROL", sound});
  Val top = Call("ds_map_create", {});
  Call("ds_map_add_map", {top, "ROOT", root});
  Val text = Encode(top);

  Val back = Decode(text);
  ASSERT_GE(back.Num(), 0);
  EXPECT_EQ(Encode(back).Text(), text.Text());
  EXPECT_EQ(Call("ds_map_is_map", {back, "ROOT"}).Num(), 1);
  Val root2 = Call("ds_map_find_value", {back, "ROOT"});
  EXPECT_EQ(Call("ds_map_is_map", {root2, "PERMANENTRECORD"}).Num(), 1);
  EXPECT_EQ(Call("ds_map_is_map", {root2, "SOUNDCONTROL"}).Num(), 1);
  Val record2 = Call("ds_map_find_value", {root2, "PERMANENTRECORD"});
  Val sound2 = Call("ds_map_find_value", {root2, "SOUNDCONTROL"});
  Val upgrades2 = Call("ds_list_create", {});
  Call("ds_list_read", {upgrades2, Call("ds_map_find_value", {record2, "UPGRADES"})});
  EXPECT_EQ(Call("ds_list_find_value", {upgrades2, 2}).Num(), 2);

  Call("ds_map_destroy", {back});
  for (const Val* h : {&back, &root2, &record2, &sound2}) EXPECT_EQ(Call("ds_exists", {*h, 1}).Num(), 0);
}

TEST_F(DsTest, StringifyAndParseValues) {
  Val arr;
  RValue items[3] = {Real(1), Real(2.5), Int32(7)};
  for (int i = 0; i < 3; i++) SET_RValue(&arr.v, &items[i], nullptr, i);
  EXPECT_EQ(Stringify(arr).Text(), "[ 1.0, 2.5, 7 ]");
  // An array inside itself is written as null where it recurs.
  SET_RValue(&arr.v, &arr.v, nullptr, 3);
  EXPECT_EQ(Stringify(arr).Text(), "[ 1.0, 2.5, 7, null ]");

  Val parsed;
  Val text("[1,{\"a\":null,\"b\":[true]},\"@i64@ff$i64$\"]");
  RValue arg = text.v;
  F_JsonDecodeExt(parsed.v, nullptr, nullptr, 1, &arg);
  ASSERT_EQ(parsed.Kind(), VALUE_ARRAY);
  RefDynamicArrayOfRValue* a = parsed.v.pRefArray;
  ASSERT_EQ(a->m_length, 3);
  EXPECT_EQ(a->m_pArray[0].val, 1);
  ASSERT_EQ(RValue_Kind(&a->m_pArray[1]), VALUE_OBJECT);
  EXPECT_EQ(RValue_Kind(&a->m_pArray[2]), VALUE_INT64);
  EXPECT_EQ(a->m_pArray[2].v64, 255);
  // Struct members follow the struct's variable map, whose order is its own.
  std::string again = Stringify(parsed).Text();
  EXPECT_TRUE(again == "[ 1.0, { \"a\": null, \"b\": [ 1.0 ] }, 255 ]" ||
              again == "[ 1.0, { \"b\": [ 1.0 ], \"a\": null }, 255 ]")
      << again;

  Val bad("{");
  RValue badArg = bad.v;
  Val out;
  testing::internal::CaptureStdout();
  EXPECT_THROW(F_JsonDecodeExt(out.v, nullptr, nullptr, 1, &badArg), QZKQLException);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(Error_LastMessage(), "JSON parse error");
  EXPECT_THROW(F_JsonEncodeExt(out.v, nullptr, nullptr, 0, nullptr), QZKQLException);
  EXPECT_STREQ(Error_LastMessage(), "json_stringify expects a parameter");

  // A struct stored in a map comes back from JSON as a marked map.
  Val m = Call("ds_map_create", {});
  Call("ds_map_add", {m, "s", Val(a->m_pArray[1])});
  Val back = Decode(Encode(m));
  EXPECT_EQ(Call("ds_map_is_map", {back, "s"}).Num(), 1);
}

}  // namespace

namespace {

// Wraps v in `depth` arrays, each holding the one inside it.
Val NestArrays(int depth) {
  Val v(1);
  for (int i = 0; i < depth; i++) {
    Val outer;
    SET_RValue(&outer.v, &v.v, nullptr, 0);
    v = outer;
  }
  return v;
}

// Runs a writer that must stop with the nesting error instead of running out of stack.
template <typename F>
void ExpectNestingError(const char* what, F write) {
  try {
    write();
    ADD_FAILURE() << what << " wrote a value nested past the limit";
  } catch (const QZKQLException&) {
    EXPECT_NE(std::string(Error_LastMessage()).find("nested more than"), std::string::npos) << what;
  }
}

}  // namespace

TEST_F(DsTest, WritersStopAtDeepNestingWithAnError) {
  const int kDeep = 100000;
  Val deep = NestArrays(kDeep);
  ExpectNestingError("json_stringify", [&] { Stringify(deep); });
  ExpectNestingError("string", [&] {
    Val r;
    RValue arg = deep.v;
    F_String(r.v, nullptr, nullptr, 1, &arg);
  });
  // Lists holding lists, reached through a map by json_encode.
  Val top = Call("ds_map_create", {});
  Val inner = Call("ds_list_create", {});
  Call("ds_map_add_list", {top, "l", inner});
  for (int i = 0; i < kDeep; i++) {
    Val next = Call("ds_list_create", {});
    Call("ds_list_add", {inner, next});
    Call("ds_list_mark_as_list", {inner, 0.0});
    inner = next;
  }
  ExpectNestingError("json_encode", [&] { Encode(top); });
  // Below the limit everything is written as before.
  EXPECT_EQ(Stringify(NestArrays(3)).Text(), "[ [ [ 1.0 ] ] ]");
}

TEST_F(DsTest, JsonWriterReplacesBrokenUtf8SoEverySaveReadsBack) {
  struct Case {
    const char* stored;
    const char* written;  // the string as json_encode writes it, without its quotes
  };
  const Case cases[] = {
      {"caf\xE9", "caf\xEF\xBF\xBD"},                        // a Latin-1 byte
      {"ab\xE2\x82", "ab\xEF\xBF\xBD"},                      // a character cut at the end
      {"\xE2\x82x", "\xEF\xBF\xBDx"},                        // cut in the middle
      {"\x80z", "\xEF\xBF\xBDz"},                            // a stray continuation byte
      {"\xC0\x80", "\xEF\xBF\xBD"},                          // a longer form than needed
      {"\xF8\x88\x80\x80\x80", "\xEF\xBF\xBD"},              // no character starts with F8
      {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xC3\xA9", "\xE2\x82\xAC \xF0\x9F\x98\x80 \xC3\xA9"},  // valid
  };
  for (const Case& c : cases) {
    Val m = Call("ds_map_create", {});
    Call("ds_map_add", {m, "k", c.stored});
    Call("ds_map_add", {m, c.stored, 1});
    std::string text = Encode(m).Text();
    EXPECT_NE(text.find(std::string("\"") + c.written + "\""), std::string::npos) << text;
    Val back = Decode(Val(text.c_str()));
    ASSERT_GE(back.Num(), 0) << text;
    EXPECT_EQ(Call("ds_map_find_value", {back, "k"}).Text(), c.written);
    EXPECT_EQ(Call("ds_map_find_value", {back, c.written}).Num(), 1);
  }
}
