// debug_event("ResourceCounts"): every resource kind's live count on the debug console, in order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Function.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "run/Function_Misc.h"
#include "support/ConsoleCapture.h"
#include "support/InstanceFixture.h"

namespace {

using ResourceCountsTest = InstanceFixture;

TEST_F(ResourceCountsTest, PrintsEveryKindInOrder) {
  int id = -1;
  if (!Code_Function_Find("debug_event", &id)) {
    InitMiscFunctions();
    ASSERT_TRUE(Code_Function_Find("debug_event", &id));
  }
  RValue arg;
  arg.v64 = 0;
  arg.flags = 0;
  arg.kind = VALUE_UNDEFINED;
  QZCreateString(&arg, "ResourceCounts");
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  std::string text;
  {
    ConsoleCapture capture;
    the_functions[id].f_routine(result, nullptr, nullptr, 1, &arg);
    text = capture.Text();
  }
  // The result is a struct holding the tables' counts and sizes.
  ASSERT_EQ(VALUE_OBJECT, result.kind);
  ASSERT_NE(nullptr, result.pObj);
  EXPECT_EQ(OBJECT_KIND_STRUCT, result.pObj->m_kind);
  for (const char* member : {"listCount", "listMaxIndex", "mapCount", "bufferMaxIndex"})
    EXPECT_NE(nullptr, result.pObj->FindValue(member)) << member;
  FREE_RValue(&arg);
  FREE_RValue(&result);
  // A name no command has still answers an empty struct.
  QZCreateString(&arg, "NoSuchCommand");
  the_functions[id].f_routine(result, nullptr, nullptr, 1, &arg);
  ASSERT_EQ(VALUE_OBJECT, result.kind);
  EXPECT_EQ(0, result.pObj->VarCount());
  FREE_RValue(&arg);
  FREE_RValue(&result);
  std::vector<std::string> labels;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) labels.push_back(line.substr(0, line.find(':')));
  // The fixture runs a room, so the instance line is there too: 19 lines after the heading.
  const std::vector<std::string> expected = {
      "Resource Counts", "DS Lists", "DS Maps", "DS Queues", "DS Grids", "DS Priority", "DS Stacks", "MP Grids",
      "Instances", "Sprites", "Surfaces", "Paths", "Buffers", "Fonts", "Rooms", "Timelines", "Audio Emitters",
      "Particle Systems", "Particle Types", "Particle Emitters"};
  EXPECT_EQ(labels, expected) << text;
}

}  // namespace
