// The JSON tree parser: numbers, strings and escapes, errors and their position, the length
// bound, and the lookups.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "skeleton/Json.h"
#include "skeleton/SkeletonTestSupport.h"

namespace {

using JsonTest = SkeletonTest;

// Parses an exact-size copy (no terminator), so that a read past the text leaves the block.
struct Parsed {
  explicit Parsed(const std::string& text) : buffer((char*)malloc(text.size() + 1)), size(text.size()) {
    memcpy(buffer, text.data(), text.size());
    root = Json_create(buffer, size);
    error = Json_getError() ? Json_getError() - buffer : -1;
  }
  ~Parsed() {
    Json_dispose(root);
    free(buffer);
  }
  char* buffer;
  size_t size;
  Json* root;
  long error;  // offset of the error position, -1 for none
};

}  // namespace

TEST_F(JsonTest, Numbers) {
  struct Case {
    const char* text;
    float value;
    int integer;
  } cases[] = {
      {"1.5e2", 150, 150}, {"-0.25", -0.25f, 0}, {"7", 7, 7}, {"2E-2", 0.02f, 0}, {"-12.75", -12.75f, -12},
      {"1e400", INFINITY, INT_MAX}, {"-99999999999", -99999999999.0f, INT_MIN}, {"3e+1", 30, 30},
      // Past 19 significant digits, long zero runs, far exponents.
      {"123456789012345678901234", 1.2345679e23f, INT_MAX},
      {"3.14159265358979323846264338327950288", 3.1415927f, 3},
      {"0.0000000000000000000000000000012345", 1.2345e-30f, 0},
      {"1e-400", 0, 0}, {"-0", 0, 0}, {"0.1", 0.1f, 0}, {"2147483647", 2147483647.0f, INT_MAX},
      {"-2147483648", -2147483648.0f, INT_MIN}, {"1234.5e-3", 1.2345f, 1}, {"1.7976931348623157e308", INFINITY, INT_MAX},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    ASSERT_NE(p.root, nullptr) << c.text;
    EXPECT_EQ(p.root->type, Json_Number);
    EXPECT_FLOAT_EQ(p.root->valueFloat, c.value) << c.text;
    EXPECT_EQ(p.root->valueInt, c.integer) << c.text;
  }
}

TEST_F(JsonTest, StringsAndEscapes) {
  struct Case {
    const char* text;
    const char* value;
  } cases[] = {
      {"\"\\u00e9\"", "\xC3\xA9"},
      {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
      {"\"a\\ud83dx\"", "ax"},           // a high surrogate without a low one writes nothing
      {"\"a\\udc00b\"", "ab"},           // a lone low surrogate writes nothing
      {"\"\\t\\\"\\/\\\\\"", "\t\"/\\"},
      {"\"open to the end", "open to the end"},  // an unterminated last string keeps the rest
      {"\"ends in \\", "ends in "},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    ASSERT_NE(p.root, nullptr) << c.text;
    EXPECT_EQ(p.root->type, Json_String);
    EXPECT_STREQ(p.root->valueString, c.value) << c.text;
  }
}

TEST_F(JsonTest, ErrorsStopAtTheOffendingCharacter) {
  struct Case {
    const char* text;
    long error;
  } cases[] = {
      {"[1,2,]", 5},         // the closing bracket after a trailing comma
      {"{\"a\" 1}", 5},      // a missing ':'
      {"{1:2}", 1},          // a name that is not a string
      {"[1,2", 4},           // cut by the end: fails at the end
      {"{\"a\":", 5},
      {"tru", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.root, nullptr) << c.text;
    EXPECT_EQ(p.error, c.error) << c.text;
  }
  // Nesting too deep for the stack fails instead of recursing on.
  Parsed deep(std::string(100000, '['));
  EXPECT_EQ(deep.root, nullptr);
}

TEST_F(JsonTest, ReadsOnlyTheGivenLength) {
  const char text[] = "{\"a\":[1,2]}{\"b\":3}";
  Json* root = Json_create(text, 11);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Json_getError(), nullptr);
  EXPECT_EQ(Json_getItem(root, "a")->size, 2);
  Json_dispose(root);
  EXPECT_EQ(Json_create(text, 10), nullptr);
  EXPECT_EQ(Json_getError(), text + 10);
}

TEST_F(JsonTest, Lookups) {
  Parsed p("{\"bones\": [1, 2, 3], \"n\": 4.5, \"s\": \"text\", \"t\": true}");
  ASSERT_NE(p.root, nullptr);
  Json* bones = Json_getItem(p.root, "Bones");
  ASSERT_NE(bones, nullptr);
  EXPECT_EQ(bones->size, 3);
  EXPECT_EQ(Json_getItemAtIndex(bones, 2)->valueInt, 3);
  EXPECT_EQ(Json_getItemAtIndex(bones, 5), nullptr);
  EXPECT_EQ(Json_getItemAtIndex(bones, -1)->valueInt, 1);
  EXPECT_EQ(Json_getString(p.root, "n", "default"), nullptr);  // a number is not a string
  EXPECT_STREQ(Json_getString(p.root, "missing", "default"), "default");
  EXPECT_STREQ(Json_getString(p.root, "S", nullptr), "text");
  EXPECT_FLOAT_EQ(Json_getFloat(p.root, "n", 0), 4.5f);
  EXPECT_EQ(Json_getInt(p.root, "s", 9), 0);
  EXPECT_EQ(Json_getInt(p.root, "t", 0), 1);
}

// Trees disposed in any order, a node inside a tree disposing nothing, and member names that repeat
// (or share a length and both ends with another) each reading as written; the fixture finds any
// block left over.
TEST_F(JsonTest, TreesAreFreedByTheirRootsAndRepeatedNamesReadAsWritten) {
  Json* first = Json_create("{\"time\": 1, \"tame\": 2, \"list\": [{\"time\": 3}, {\"ti\\u006De\": 4}, {\"Time\": 5}]}");
  Json* second = Json_create("[{\"time\": 6}]");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Json* list = Json_getItem(first, "list");
  Json_dispose(list);
  Json_dispose(nullptr);
  const char* names[] = {"time", "tame", "list"};
  int at = 0;
  for (Json* c = first->child; c; c = c->next) EXPECT_STREQ(c->name, names[at++]);
  const char* inner[] = {"time", "time", "Time"};
  at = 0;
  for (Json* c = list->child; c; c = c->next) {
    EXPECT_STREQ(c->child->name, inner[at]);
    EXPECT_EQ(c->child->valueInt, 3 + at++);
  }
  Json_dispose(first);
  EXPECT_STREQ(second->child->child->name, "time");
  EXPECT_EQ(second->child->child->valueInt, 6);
  Json_dispose(second);
}
