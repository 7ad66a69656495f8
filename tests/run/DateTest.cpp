// The date_* built-ins in UTC (TZ=UTC) and, for the local-time switch, in a zone five hours behind
// it: making, taking apart, shifting, measuring, comparing and printing datetimes, and where the
// family stands in the miscellaneous registration order.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/MemoryManager.h"
#include "run/Function_Date.h"
#include "run/Function_Misc.h"
#include "support/BuiltinCall.h"

namespace {

using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Num;

// Every test starts in UTC. TearDown puts g_DateLocalTime back to true, which date_get_timezone
// reports as 0, and restores UTC, so a test that changes the switch or the zone leaves neither
// behind for the next one.
class Dates : public ::testing::Test {
 protected:
  // The built-ins are registered only when date_get_year is not found yet, so DateRegistration
  // below can run in the same process and reuse the same table.
  static void SetUpTestSuite() {
    MemoryManager::Init();
    int id;
    if (!Code_Function_Find("date_get_year", &id)) InitMiscFunctions();
  }
  void SetUp() override { UseZone("UTC"); }
  void TearDown() override {
    g_DateLocalTime = true;
    UseZone("UTC");
  }
  // tzset makes the C library read TZ again at once, so the next local-time breakdown or making
  // already uses the new zone.
  static void UseZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  // date_create_datetime of the fields, in the current setting.
  static double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return CallNum("date_create_datetime", {Num(y), Num(mo), Num(d), Num(h), Num(mi), Num(s)});
  }
  static double Get(const char* name, double d) { return CallNum(name, {Num(d)}); }
  static double Get2(const char* name, double a, double b) { return CallNum(name, {Num(a), Num(b)}); }
  // The text is copied out before FREE_RValue releases the result; a result with no text gives an
  // empty string.
  static std::string Text(const char* name, double d) {
    RValue r = Call(name, {Num(d)});
    std::string text = RValue_GetText(&r) != nullptr ? RValue_GetText(&r) : "";
    FREE_RValue(&r);
    return text;
  }
};

TEST_F(Dates, MakingAndTakingApart) {
  CallNum("date_set_timezone", {Num(1)});
  // 1970-01-02 is serial day 25570, since 25569 is the epoch. The extra 0.0000057870 is 0.5 /
  // 86400, half a second expressed in days.
  EXPECT_NEAR(Make(1970, 1, 2), 25570.0000057870, 1e-9) << "the half second of the conversion shows";

  // 29 February 2024 is a Thursday (weekday 4, counting from Sunday as 0) and day 60 of its year
  // (31 + 29).
  const double leapDay = Make(2024, 2, 29, 12, 0, 0);
  struct Case {
    const char* name;
    double expected;
  } cases[] = {
      {"date_get_year", 2024}, {"date_get_month", 2},        {"date_get_day", 29},   {"date_get_hour", 12},
      {"date_get_minute", 0},  {"date_get_weekday", 4},      {"date_days_in_month", 29},
      {"date_leap_year", 1},   {"date_days_in_year", 366},   {"date_get_day_of_year", 60},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.name, leapDay), c.expected) << c.name;

  EXPECT_EQ(Get("date_get_day_of_year", Make(2023, 1, 1)), 1);
  EXPECT_EQ(Get("date_get_week", Make(2023, 1, 1)), 0);
  EXPECT_EQ(Get("date_get_week", Make(2023, 1, 7)), 1);
  EXPECT_EQ(Get("date_get_second_of_year", Make(2023, 1, 1, 0, 0, 30)), 30);
  // 2 January at 05:00 is 24 + 5 = 29 whole hours into the year.
  EXPECT_EQ(Get("date_get_hour_of_year", Make(2023, 1, 2, 5, 0, 0)), 29);
  // 01:02:03 counts as 60 + 2 = 62 minutes; the 3 seconds are dropped.
  EXPECT_EQ(Get("date_get_minute_of_year", Make(2023, 1, 1, 1, 2, 3)), 62);
  EXPECT_EQ(Get("date_days_in_month", Make(2023, 2, 10)), 28);
  EXPECT_EQ(Get("date_leap_year", Make(2100, 6, 1)), 0) << "a century not divisible by 400";

  // Near the epoch the difference from 25569 is always used: 1970, not 2040.
  EXPECT_EQ(Get("date_get_year", 25569.00005), 1970);
}

// Such values cannot be broken down into fields. Every read below must give the same fixed answer
// for each of the four.
TEST_F(Dates, ValuesNoClockCanBreakDownGiveEachReadItsFixedAnswer) {
  for (double bad : {1e300, -1e300, double(NAN), double(INFINITY)}) {
    EXPECT_EQ(Get("date_get_year", bad), -1);
    EXPECT_EQ(Get("date_get_week", bad), -1);
    EXPECT_EQ(Get("date_get_day_of_year", bad), 0);
    EXPECT_EQ(Get("date_days_in_year", bad), 365);
    EXPECT_EQ(Get("date_leap_year", bad), 0);
    EXPECT_EQ(Get("date_is_today", bad), 0);
    EXPECT_EQ(Get2("date_inc_day", bad, 1), -1);
    EXPECT_EQ(Text("date_date_string", bad), "invalid time");
  }
}

TEST_F(Dates, ShiftsCarryOutOfRangeFields) {
  CallNum("date_set_timezone", {Num(1)});
  const double march3 = Make(2023, 3, 3);
  // 31 January plus one month gives 31 February, which carries over. In 2023 (28 days) that is 3
  // March; in 2024 (29 days) it is 2 March.
  EXPECT_NEAR(Get2("date_inc_month", Make(2023, 1, 31), 1), march3, 1e-9);
  EXPECT_NEAR(Get2("date_inc_month", Make(2024, 1, 31), 1), Make(2024, 3, 2), 1e-9) << "leap year";
  EXPECT_NEAR(Get2("date_inc_day", Make(2024, 3, 1), -1), Make(2024, 2, 29), 1e-9);
  EXPECT_NEAR(Get2("date_inc_week", Make(2023, 12, 28), 1), Make(2024, 1, 4), 1e-9);
  // 29 February 2025 does not exist, so it carries over to 1 March.
  EXPECT_NEAR(Get2("date_inc_year", Make(2024, 2, 29), 1), Make(2025, 3, 1), 1e-9);
  EXPECT_NEAR(Get2("date_inc_second", Make(2023, 12, 31, 23, 59, 59), 1), Make(2024, 1, 1), 1e-9);
  // 25 hours back from midnight on 1 January is one day and one hour back: 30 December at 23:00.
  EXPECT_NEAR(Get2("date_inc_hour", Make(2023, 1, 1), -25), Make(2022, 12, 30, 23), 1e-9);
}

// Rejected here: a 29 February outside a leap year, any date before 1970, month 13, 31 April, hour
// 24, minute 60 and a negative second.
TEST_F(Dates, ValidityChecks) {
  struct Case {
    int y, mo, d, h, mi, s;
    double valid;
  } cases[] = {
      {2023, 2, 29, 0, 0, 0, 0},    {2024, 2, 29, 23, 59, 59, 1}, {1969, 12, 31, 0, 0, 0, 0},
      {1970, 1, 1, 0, 0, 0, 1},     {2023, 13, 1, 0, 0, 0, 0},    {2023, 4, 31, 0, 0, 0, 0},
      {2023, 1, 1, 24, 0, 0, 0},    {2023, 1, 1, 0, 60, 0, 0},    {2023, 1, 1, 0, 0, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallNum("date_valid_datetime", {Num(c.y), Num(c.mo), Num(c.d), Num(c.h), Num(c.mi), Num(c.s)}),
              c.valid)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
}

TEST_F(Dates, SpansComparisonsAndParts) {
  // Only the whole days are compared, so 1.9 and 1.1 are the same date. In the next line only the
  // fractions count, and 0.25 comes before 0.5.
  EXPECT_EQ(Get2("date_compare_date", 1.9, 1.1), 0);
  EXPECT_EQ(Get2("date_compare_time", 1.25, 7.5), -1);
  EXPECT_EQ(Get2("date_compare_datetime", 2, 1), 1);
  EXPECT_EQ(Get2("date_compare_datetime", 1, 1), 0);
  EXPECT_EQ(Get("date_date_of", 2.75), 2);
  EXPECT_EQ(Get("date_time_of", 2.75), 0.75);
  EXPECT_EQ(Get("date_time_of", -2.25), -0.25) << "the sign is kept";
  // A span is the same whichever argument comes first.
  EXPECT_EQ(Get2("date_day_span", 3, 1), 2);
  EXPECT_EQ(Get2("date_day_span", 1, 3), 2);
  // Half a day, 1.5 - 1, is 12 hours.
  EXPECT_EQ(Get2("date_hour_span", 1, 1.5), 12);
  EXPECT_EQ(Get2("date_second_span", 0, 1), 86400);
  EXPECT_DOUBLE_EQ(Get2("date_year_span", 0, 365.25), 1.0);
}

TEST_F(Dates, TheTimeZoneSwitchDecidesBreakdownsAndMaking) {
  // In the POSIX TZ form, XST is the zone's name and 5 is the number of hours it lies west of UTC.
  UseZone("XST5");  // five hours behind UTC, no daylight saving
  EXPECT_EQ(CallNum("date_get_timezone"), 0) << "local time at start";
  const double noonUtc = 25569.5;  // 1 January 1970 12:00 UTC
  EXPECT_EQ(Get("date_get_hour", noonUtc), 7);
  // Local midnight in this zone is 05:00 UTC, which is 5/24 of a day after the epoch serial.
  EXPECT_NEAR(Make(1970, 1, 1), 25569.0 + 5.0 / 24.0, 1e-5) << "made in local time";
  EXPECT_EQ(CurrentTimeToTM().tm_hour, [] {
    std::time_t now = std::time(nullptr);
    std::tm t;
    localtime_r(&now, &t);
    return t.tm_hour;
  }()) << "current_hour follows the setting";

  EXPECT_EQ(CallNum("date_set_timezone", {Num(1)}), 0);
  EXPECT_EQ(CallNum("date_get_timezone"), 1);
  EXPECT_EQ(Get("date_get_hour", noonUtc), 12);
  EXPECT_NEAR(Make(1970, 1, 1, 5), 25569.0 + 5.0 / 24.0, 1e-5);
  std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  EXPECT_EQ(CurrentTimeToTM().tm_hour, utc.tm_hour);
  // The field shifts ignore the setting (the result carries the conversion's half second).
  const double nextNoon = noonUtc + 1 + 0.5 / 86400;
  // nextNoon is exactly one day later, plus the half second (0.5 / 86400) that the conversion
  // adds.
  EXPECT_NEAR(Get2("date_inc_day", noonUtc, 1), nextNoon, 1e-9);
  CallNum("date_set_timezone", {Num(0)});
  EXPECT_EQ(CallNum("date_get_timezone"), 0);
  EXPECT_NEAR(Get2("date_inc_day", noonUtc, 1), nextNoon, 1e-9);
}

TEST_F(Dates, TodayAndTheCurrentDatetime) {
  const double now = CallNum("date_current_datetime");
  // Unix seconds divided by 86400, plus the epoch serial 25569, should match within two seconds.
  EXPECT_NEAR(now, static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0, 2.0 / 86400.0);
  EXPECT_EQ(Get("date_is_today", now), 1);
  EXPECT_EQ(Get("date_is_today", now - 1), 0);
  EXPECT_EQ(Get("date_is_today", now + 366), 0);
}

TEST_F(Dates, TextsUseTheEnvironmentsLocaleForTheCallOnly) {
  CallNum("date_set_timezone", {Num(1)});
  const double d = Make(2024, 2, 29, 13, 5, 9);
  EXPECT_EQ(Text("date_date_string", d), "02/29/24");
  EXPECT_EQ(Text("date_time_string", d), "13:05:09");
  EXPECT_EQ(Text("date_datetime_string", d), "Thu Feb 29 13:05:09 2024");
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C") << "the process locale is left alone";
}

TEST_F(Dates, DatesBefore1970CannotBeMade) {
  CallNum("date_set_timezone", {Num(1)});
  builtin_call::Errors errors;
  Make(1969, 12, 31, 23, 59, 59);
  EXPECT_TRUE(errors.Reported("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"));
}

TEST(DateRegistration, TheFamilyStandsBetweenTheClipboardAndTheGameSpeed) {
  MemoryManager::Init();
  int id;
  if (!Code_Function_Find("date_get_year", &id)) InitMiscFunctions();
  int clipboard;
  ASSERT_TRUE(Code_Function_Find("clipboard_get_text", &clipboard));
  int dates = 0;
  // rfind at position 0 tests for the prefix "date_". The loop counts the run of date_ entries
  // that follow clipboard_get_text, bounded by the_numb.
  while (clipboard + 1 + dates < the_numb && std::string(the_functions[clipboard + 1 + dates].f_name).rfind("date_", 0) == 0)
    ++dates;
  EXPECT_EQ(dates, 43);
  // 43 date entries fill the slots clipboard + 1 through clipboard + 43, so the next slot must
  // hold game_set_speed.
  ASSERT_LT(clipboard + 44, the_numb);
  EXPECT_STREQ(the_functions[clipboard + 44].f_name, "game_set_speed");
  struct Count {
    const char* name;
    int argc;
  } counts[] = {{"date_current_datetime", 0}, {"date_create_datetime", 6}, {"date_valid_datetime", 6},
                {"date_set_timezone", 1},     {"date_get_timezone", 0},    {"date_inc_week", 2},
                {"date_get_second_of_year", 1}, {"date_is_today", 1},      {"date_minute_span", 2},
                {"date_compare_time", 2},     {"date_time_of", 1},         {"date_time_string", 1}};
  for (const Count& c : counts) {
    ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
    EXPECT_EQ(the_functions[id].f_argnumb, c.argc) << c.name;
  }
}

}  // namespace
