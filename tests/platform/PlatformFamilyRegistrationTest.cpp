// The platform family's registration: its order and counts, the stubs' answers, the names shared
// by two spellings, the names the table cannot hold as written, and the push and other-platform
// families registered beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Function.h"
#include "platform/Zuva_Functions.h"
#include "support/ConsoleCapture.h"
#include "platform/PlatformFamilyFixture.h"

namespace {

using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Num;
using builtin_call::Str;

// The family's entries are contiguous from FamilyStart, and this count equals 88 working + 45
// real-zero + 361 not-supported. The entry just past it is the object runtime's first built-in.
constexpr int kFamilySize = 494;

// The reference points into the global table, so the tests read the registered name, routine and
// argument count directly.
const RFunction& Entry(int index) { return the_functions[index]; }

int IndexOf(const char* name) {
  int id = -1;
  // A missing name is recorded as a failure naming it, and the test carries on so that every
  // absent name is reported.
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  return id;
}

TEST_F(PlatformFamilyTest, FamilyHasItsWorkingRealZeroAndNotSupportedEntriesInOrder) {
  const int start = FamilyStart();
  // The test stops here rather than reading past the_numb when the table is shorter than the
  // family.
  ASSERT_LE(start + kFamilySize, the_numb);
  int working = 0, real0 = 0, none = 0;
  for (int i = start; i < start + kFamilySize; ++i) {
    // Each entry is classed by its routine: the shared real-zero stub, the shared not-supported
    // handler, or any other routine, which counts as working.
    if (Entry(i).f_routine == F_StubFuncReal) {
      ++real0;
    } else if (Entry(i).f_routine == F_Platform_Function_Not_Supported) {
      ++none;
    } else {
      ++working;
    }
  }
  EXPECT_EQ(88, working);
  EXPECT_EQ(45, real0);
  EXPECT_EQ(361, none);

  // The places where the working and stub runs meet.
  const struct {
    int offset;
    const char* name;
  } marks[] = {
      {7, "virtual_key_hide"},           {8, "achievement_available"},
      {27, "cloud_file_save"},           {37, "clickable_add"},
      {44, "shop_leave_rating"},         {66, "achievement_login_status"},
      {67, "Zuva_MouseCheckButton"},     {106, "winphone_tile_title"},
      {123, "kql_release_mode"},         {128, "extension_stubfunc_real"},
      {129, "extension_stubfunc_string"}, {130, "ps4_share_screenshot_enable"},
      {336, "pvn_resume_movie_recording"}, {337, "pvn_record_input_playback"},
      {339, "pvn_input_playback"},       {340, "ps5_share_features_enable"},
      {493, "switch_mask_profanity"},
  };
  // Each mark pins a name to its offset from the family's start, so adding or removing an entry
  // before a mark shifts it and fails here.
  for (const auto& m : marks) EXPECT_STREQ(m.name, Entry(start + m.offset).f_name) << m.offset;
  // The object runtime's internal built-ins close the family.
  EXPECT_STREQ("@@NewKQLObject@@", Entry(start + kFamilySize).f_name);
}

TEST_F(PlatformFamilyTest, StubsAnswerTheirFixedValueWhateverTheArguments) {
  // The stubs ignore how many arguments they get and of what kind. video_open and video_draw
  // answer -1 whether given a name or nothing at all.
  EXPECT_EQ(-1.0, CallNum("video_open", {Str("movie.mp4")}));
  EXPECT_EQ(-1.0, CallNum("video_draw"));
  EXPECT_EQ(-1.0, CallNum("xboxone_fire_event", {Num(1), Str("x"), Num(3), Num(4)}));
  EXPECT_EQ(0.0, CallNum("extension_stubfunc_real"));
  EXPECT_EQ(0.0, CallNum("achievement_post", {Str("a"), Num(1)}));
  // The string stub answers an empty string value rather than a number.
  RValue text = Call("extension_stubfunc_string");
  EXPECT_EQ(VALUE_STRING, text.kind);
  EXPECT_STREQ("", QZGetString(&text, 0));
  FREE_RValue(&text);
  // Video reaches the player only through its status: nothing is open.
  EXPECT_EQ(-2.0, CallNum("video_status", {Num(0)}));
}

TEST_F(PlatformFamilyTest, SpellingsShareOneHandlerAndAnyCountNamesTakeAnyNumber) {
  const char* pairs[][2] = {
      {"display_set_gui_maximise", "display_set_gui_maximize"}, {"Zuva_AddVirtualKey", "virtual_key_add"},
      {"Zuva_OpenURL", "url_open"},       {"Zuva_GetTimer", "get_timer"},
      {"Zuva_GetConfig", "os_get_config"}, {"Zuva_MouseXRaw", "device_mouse_raw_x"},
      {"Zuva_MouseCheckButtonReleased", "device_mouse_check_button_released"},
      {"Zuva_IsKeypadOpen", "device_is_keypad_open"},
  };
  // Both names in a pair resolve to entries with the same routine, so the two spellings behave
  // alike.
  for (const auto& p : pairs) EXPECT_EQ(Entry(IndexOf(p[0])).f_routine, Entry(IndexOf(p[1])).f_routine) << p[0];
  // An f_argnumb of -1 marks a name that takes any number of arguments, while
  // display_set_gui_maximise takes exactly 2.
  EXPECT_EQ(-1, Entry(IndexOf("analytics_event_ext")).f_argnumb);
  EXPECT_EQ(-1, Entry(IndexOf("winphone_tile_cycle_images")).f_argnumb);
  EXPECT_EQ(2, Entry(IndexOf("display_set_gui_maximise")).f_argnumb);
}

TEST_F(PlatformFamilyTest, NameWithASpaceIsFoundAndTheSixtyFourCharacterNameIsNot) {
  int id = -1;
  EXPECT_TRUE(Code_Function_Find("switch_controller_get_default joycon_assignment", &id));
  const char* longName = "switch_irsensor_moment_config_set_preprocess_intensity_threshold";
  ASSERT_EQ(64u, std::strlen(longName));
  // The 64-character name is stored cut to 63 characters, so only the cut form is found. The name
  // with a space is found as written.
  EXPECT_FALSE(Code_Function_Find(longName, &id));
  // It is in the table, cut to what an entry holds.
  const std::string cut(longName, 63);
  EXPECT_TRUE(Code_Function_Find(cut.c_str(), &id));
  // "psn_account_id_for_pad" has two entries; lookups find the first.
  int count = 0;
  // The whole table is scanned, not just the family, to count every entry with this name.
  for (int i = 0; i < the_numb; ++i) count += std::strcmp(Entry(i).f_name, "psn_account_id_for_pad") == 0;
  EXPECT_EQ(2, count);
}

TEST_F(PlatformFamilyTest, PushNamesAnswerMinusOneSilentlyExceptTheNotificationItself) {
  // The capture collects console output, so a silent call leaves its text empty.
  ConsoleCapture console;
  EXPECT_EQ(-1.0, CallNum("push_get_first_local_notification", {Num(0)}));
  EXPECT_EQ(-1.0, CallNum("push_get_application_badge_number"));
  EXPECT_EQ("", console.Text());
  EXPECT_EQ(0.0, CallNum("push_local_notification", {Num(0), Str("t"), Str("m"), Str("d")}));
  EXPECT_EQ("Push notification functionality not supported on this platform\n", console.Text());
}

TEST_F(PlatformFamilyTest, OtherPlatformsNamesPrintTheirNoticeAndAnswerZero) {
  ConsoleCapture console;
  // The vector sizes match the argument counts these entries take: 8 for the win8 name, as checked
  // below, and 7 for the UWP one.
  EXPECT_EQ(0.0, CallNum("win8_secondarytile_pin", std::vector<RValue>(8, Num(1))));
  EXPECT_EQ(0.0, CallNum("uwp_appbar_add_element", std::vector<RValue>(7, Num(1))));
  EXPECT_EQ("Windows8 functionality not supported\nWindows UWP functionality not supported\n", console.Text());
  EXPECT_EQ(8, Entry(IndexOf("win8_secondarytile_pin")).f_argnumb);
  // The two families follow the platform family, win8 names first.
  EXPECT_LT(IndexOf("@@NewKQLObject@@"), IndexOf("win8_livetile_tile_notification"));
  // The last win8 name sits directly before the first UWP name, so the two families are adjacent.
  EXPECT_EQ(IndexOf("win8_livetile_notification_end") + 1, IndexOf("uwp_livetile_tile_clear"));
}

}  // namespace
