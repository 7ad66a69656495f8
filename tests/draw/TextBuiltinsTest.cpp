// The text built-ins: the text of any value, measuring reports wrong types, and the ext variants
// with -1 arguments draw as the plain ones.
#include <string>
#include <vector>

#include "TextFixture.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "draw/Function_Text.h"
#include "support/ConsoleCapture.h"

namespace {

std::string TextOf(const RValue& v) {
  char* text = nullptr;
  GetTextFromArg(&v, 4, &text);
  // The text is copied before the buffer is released with the memory manager.
  std::string out = text;
  MemoryManager::Free(text);
  return out;
}

RValue Real(double d) {
  RValue v{};
  Result_Real(v, d);
  return v;
}

// Calls a registered built-in by name.
RValue Call(const char* name, std::vector<RValue> args) {
  static bool registered = false;
  // InitTextFunctions runs only on the first Call in the process. The built-in is then found by
  // name and invoked with null instance pointers and an undefined result.
  if (!registered) InitTextFunctions();
  registered = true;
  int id = -1;
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  the_functions[id].f_routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

}  // namespace

TEST(TextBuiltins, TextOfValues) {
  // Whole reals print without decimals and others with two places, so 2.5 gives "2.50" and 1/3
  // gives "0.33".
  EXPECT_EQ(TextOf(Real(12)), "12");
  EXPECT_EQ(TextOf(Real(2.5)), "2.50");
  EXPECT_EQ(TextOf(Real(1.0 / 3)), "0.33");
  EXPECT_EQ(TextOf(Real(-1.0)), "-1");
  RValue undef{};
  undef.kind = VALUE_UNDEFINED;
  EXPECT_EQ(TextOf(undef), "undefined");
  std::string longText(3000, 'x');
  RValue s{};
  QZCreateString(&s, longText.c_str());
  EXPECT_EQ(TextOf(s), longText) << "a text longer than the first buffer comes whole";
  FREE_RValue(&s);
}

TEST_F(TextTest, MeasuringAndDrawingBuiltins) {
  RValue undef{};
  undef.kind = VALUE_UNDEFINED;
  {
    ConsoleCapture capture;
    const bool savedSuppress = g_fSuppressErrors;
    // Errors are suppressed only around the call and then restored. The error flag is still
    // raised, and it is cleared so that later calls see no stale error.
    g_fSuppressErrors = true;
    RValue r = Call("string_width", {undef});
    g_fSuppressErrors = savedSuppress;
    EXPECT_EQ(r.kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(r.val, 0.0) << "measured as an empty string";
    EXPECT_TRUE(Code_Error_Occured) << "reported as a wrong argument type";
    Code_Error_Occured = false;
  }
  EXPECT_EQ(Call("string_width", {Real(12)}).val, 20.0);
  EXPECT_EQ(Call("string_height_ext", {Real(12), Real(-1), Real(-1)}).val, 10.0);

  RValue text{};
  QZCreateString(&text, "ab\ncd");
  Call("draw_text", {Real(5), Real(7), text});
  Call("draw_text_ext", {Real(5), Real(7), text, Real(-1), Real(-1)});
  // Each call draws "ab" and "cd" as two lines, so entries i and i + 2 must match.
  ASSERT_EQ(font.lines.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(font.lines[i].x, font.lines[i + 2].x);
    EXPECT_EQ(font.lines[i].y, font.lines[i + 2].y);
    EXPECT_EQ(font.lines[i].text, font.lines[i + 2].text);
  }
  FREE_RValue(&text);

  Call("draw_set_font", {Real(5)});
  // The fixture's hook returns only font 0, so font 5 is unknown and reads back as -1.
  EXPECT_EQ(Call("draw_get_font", {}).val, -1.0) << "a font that does not exist selects the default";
}
