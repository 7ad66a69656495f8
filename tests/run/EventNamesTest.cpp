// Readable event names, long and short, over the key, mouse, other and asynchronous tables.
#include <gtest/gtest.h>

#include <string>

#include "run/EventNames.h"
#include "run/Object.h"

namespace {

TEST(EventNames, LongNames) {
  // The type-4 case expects the name of object 0, so objects are initialised and one object named
  // oWall is added before any name is asked for.
  Object_Init();
  Object_Data(Object_Add())->SetName("oWall");
  struct Case {
    int type, subtype;
    const char* text;
  } cases[] = {
      {5, 65, "Keyboard Event for A-key Key"}, {9, 112, "Key Press Event for F1 Key"},
      {10, 200, "Key Release Event for <unknown> Key"}, {3, 1, " Step Event1"}, {3, 0, " Step Event0"},
      {7, 13, "Other Event: User Defined 3"}, {7, 62, "Async Event: HTTP"}, {7, 80, "Async Event: <unknown>"},
      {12, 0, "<Unknown Event>"}, {2, 4, "Alarm Event for alarm 4"}, {4, 0, " Step EventoWall"},
      {6, 60, "Mouse Event for Mouse Wheel Up"}, {14, 0, "PreCreate Event"},
  };
  // Each whole text is compared, including the leading space of the step names; the type is
  // printed on failure because several cases share it.
  for (const Case& c : cases) EXPECT_EQ(c.text, std::string(Get_Event_Name(c.type, c.subtype))) << c.type;
  // Releases the objects made above, so later tests do not see oWall.
  FINALIZE_Object_Main();
}

TEST(EventNames, ShortNamesAndKeys) {
  EXPECT_STREQ("BeginStep", Get_Event_Name_Short(3, 1));
  EXPECT_STREQ("Step", Get_Event_Name_Short(3, 0));
  EXPECT_STREQ("EndStep", Get_Event_Name_Short(3, 2));
  EXPECT_STREQ("press <Space>", Get_Event_Name_Short(9, 32));
  EXPECT_STREQ("Save-Load", Get_Event_Name_Short(7, 72));
  // Subtype 59 lies outside the asynchronous table and gives "<unknown>", while the type-4 case
  // below gives "<undefined>" instead.
  EXPECT_STREQ("<unknown>", Get_Event_Name_Short(7, 59));
  EXPECT_STREQ("<undefined>", Get_Event_Name_Short(4, 99));
  EXPECT_STREQ("Keypad-4", KeyToStr(100));
  // Key 108 falls in a gap between named keys.
  EXPECT_STREQ("<unknown>", KeyToStr(108));
  EXPECT_STREQ("7-key", KeyToStr('7'));
  EXPECT_STREQ("F12", KeyToStr(123));
  EXPECT_STREQ("Joystick 2 Button 8", MouseToStr(43));
  EXPECT_STREQ("<unknown>", MouseToStr(62));
  EXPECT_STREQ("Boundary View 7", OtherToStr(57));
  EXPECT_STREQ("<unknown>", WebToStr(64));
}

}  // namespace
