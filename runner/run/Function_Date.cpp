// The date_* built-ins and the time helpers behind them; see Function_Date.h.
#include "run/Function_Date.h"

#include <locale.h>

#include <cmath>
#include <cstring>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"

// True breaks datetimes down in the local time zone and false in UTC; date_set_timezone(0) picks
// local and any other value picks UTC.
bool g_DateLocalTime = true;

namespace {

// A datetime is a count of days in which 1 Jan 1970 00:00 UTC is 25569.0.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// month0 counts from 0 and must lie in 0..11: (1, 2024) gives 29 and (1, 1900) gives 28.
int DaysInMonth(int month0, int year) { return month0 == 1 && is_leap_year(year) ? 29 : kMonthDays[month0]; }

// The conversion adds half a second, so a datetime made from whole seconds truncates back to them.
double DateFromSeconds(int64_t seconds) {
  // For example, 86400 seconds gives 25570.0000058, and SecondsFromDate turns that back into
  // 86400.5, then truncates it to 86400.
  return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDays;
}

// Always d - 25569: the alternative rule for datetimes near the epoch would put them in 2040.
// False for values no time_t can hold (NaN, infinities, beyond ±2^62 seconds).
bool SecondsFromDate(double d, std::time_t* out) {
  // trunc cuts toward zero, so a datetime before the epoch also loses its fraction of a second
  // toward the epoch.
  const double s = std::trunc((d - kUnixEpochDays) * kSecondsPerDay);
  // Written as a negation so that NaN, for which both comparisons are false, is refused too.
  if (!(s > -4.6e18 && s < 4.6e18)) return false;
  *out = static_cast<std::time_t>(s);
  return true;
}

bool BreakDown(std::time_t t, bool local, std::tm* out) {
  // localtime_r and gmtime_r return null when the year does not fit in the broken-down form.
  return (local ? localtime_r(&t, out) : gmtime_r(&t, out)) != nullptr;
}

// d broken down by the setting; false when d names no time the library can break down.
bool DateToTM(double d, std::tm* out) {
  std::time_t t;
  // BreakDown is not reached when the seconds are out of range.
  return SecondsFromDate(d, &t) && BreakDown(t, g_DateLocalTime, out);
}

int Year(const std::tm& t) { return t.tm_year + 1900; }
// Counted from 1 and rebuilt from tm_mon and tm_mday: 1 March 2024 gives 31 + 29 + 1 = 61. The m <
// 12 bound keeps the table index in range.
int DayOfYear(const std::tm& t) {
  int days = t.tm_mday;
  for (int m = 0; m < t.tm_mon && m < 12; ++m) days += DaysInMonth(m, Year(t));
  return days;
}
int SecondOfYear(const std::tm& t) {
  // tm_mon counts from 0, while GetSecondOfYear takes months from 1.
  return GetSecondOfYear(Year(t), t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// ---- Makers and checks --------------------------------------------------------------------------

void F_DateCurrentDatetime(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // time() gives whole seconds, so the datetime carries the half-second offset.
  Result_Real(result, DateFromSeconds(static_cast<int64_t>(std::time(nullptr))));
}

void F_DateCreateDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int year = QZGetInt32(args, 0);
  std::tm t{};
  // Years before 1900 are clamped to 1900. Months, days and times out of range are left for mktime
  // or timegm to normalize, so month 13 becomes January of the next year.
  t.tm_year = year < 1900 ? 0 : year - 1900;
  t.tm_mon = QZGetInt32(args, 1) - 1;
  t.tm_mday = QZGetInt32(args, 2);
  t.tm_hour = QZGetInt32(args, 3);
  t.tm_min = QZGetInt32(args, 4);
  t.tm_sec = QZGetInt32(args, 5);
  // Lets mktime decide whether daylight saving applies to that date.
  t.tm_isdst = -1;
  const std::time_t seconds = g_DateLocalTime ? mktime(&t) : timegm(&t);
  // On failure the error is reported, and the result keeps the real it already holds, else 0.
  if (seconds == -1) {
    QZError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    Result_Real(result, (result.kind & MASK_KIND_RVALUE) == VALUE_REAL ? result.val : 0.0);
    return;
  }
  Result_Real(result, DateFromSeconds(seconds));
}

void F_DateValidDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int year = QZGetInt32(args, 0), month = QZGetInt32(args, 1), day = QZGetInt32(args, 2);
  const int hour = QZGetInt32(args, 3), minute = QZGetInt32(args, 4), second = QZGetInt32(args, 5);
  // Any date before 1970 is invalid however well formed. Seconds stop at 59, and date_is_valid
  // rejects 29 February 2023.
  const bool valid = year >= 1970 && date_is_valid(day, month, year) && hour >= 0 && hour <= 23 && minute >= 0 &&
                     minute <= 59 && second >= 0 && second <= 59;
  Result_Real(result, valid ? 1.0 : 0.0);
}

void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  g_DateLocalTime = QZGetInt32(args, 0) == 0;
  Result_Real(result, 0.0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_DateLocalTime ? 0.0 : 1.0);
}

// ---- Field shifts: always in UTC, whatever the setting ------------------------------------------

template <int std::tm::*Field, int Scale>
void F_DateInc(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const double d = QZGetReal(args, 0);
  const int n = QZGetInt32(args, 1);
  std::time_t seconds;
  std::tm t;
  // The value is broken down in UTC whatever the setting, so no daylight-saving shift enters the
  // arithmetic; the answer is -1 when d cannot be broken down.
  if (!SecondsFromDate(d, &seconds) || !BreakDown(seconds, false, &t)) {
    Result_Real(result, -1.0);
    return;
  }
  // timegm normalizes the overflowing field: 31 January 2023 plus one month is 31 February, which
  // comes out as 3 March. Weeks add 7 days to tm_mday.
  t.*Field += Scale * n;
  Result_Real(result, DateFromSeconds(timegm(&t)));
}

// ---- Field reads: broken down by the setting ----------------------------------------------------

// One read: the value of a breakdown, and the answer when d cannot be broken down.
template <int (*Read)(const std::tm&), int Failed>
void F_DateGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm t;
  // Failed is the answer for a value that cannot be broken down: -1 for the plain fields, and 0 or
  // 365 for the yearly ones, as the table sets it.
  Result_Real(result, DateToTM(QZGetReal(args, 0), &t) ? Read(t) : Failed);
}

int ReadYear(const std::tm& t) { return Year(t); }
int ReadMonth(const std::tm& t) { return t.tm_mon + 1; }
int ReadDay(const std::tm& t) { return t.tm_mday; }
int ReadHour(const std::tm& t) { return t.tm_hour; }
int ReadMinute(const std::tm& t) { return t.tm_min; }
int ReadSecond(const std::tm& t) { return t.tm_sec; }
// tm_wday counts from Sunday as 0.
int ReadWeekday(const std::tm& t) { return t.tm_wday; }
// The week and of-year values of a year before year 0 are 0.
int ReadWeek(const std::tm& t) { return Year(t) < 0 ? 0 : DayOfYear(t) / 7; }
int ReadDayOfYear(const std::tm& t) { return Year(t) < 0 ? 0 : DayOfYear(t); }
// This counts whole hours since the year began: 2 January 01:00 is (2 - 1) * 86400 + 3600 = 90000
// seconds, which is hour 25.
int ReadHourOfYear(const std::tm& t) { return SecondOfYear(t) / 3600; }
int ReadMinuteOfYear(const std::tm& t) { return SecondOfYear(t) / 60; }
int ReadSecondOfYear(const std::tm& t) { return SecondOfYear(t); }
// tm_mon is already 0-based, as DaysInMonth wants.
int ReadDaysInMonth(const std::tm& t) { return DaysInMonth(t.tm_mon, Year(t)); }
int ReadDaysInYear(const std::tm& t) { return is_leap_year(Year(t)) ? 366 : 365; }
int ReadLeapYear(const std::tm& t) { return is_leap_year(Year(t)) ? 1 : 0; }

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // now comes from the same time-zone setting as t, and the day is matched by year and tm_yday.
  std::tm t, now = CurrentTimeToTM();
  const bool today = DateToTM(QZGetReal(args, 0), &t) && t.tm_year == now.tm_year && t.tm_mon == now.tm_mon &&
                     t.tm_yday == now.tm_yday;
  Result_Real(result, today ? 1.0 : 0.0);
}

// ---- Spans, comparisons and parts ---------------------------------------------------------------

// |d1 - d2| in days, times the unit's days-to-unit factor.
template <const double& Factor>
void F_DateSpan(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // For example, datetimes 25570.5 and 25569 differ by 1.5 days, which date_hour_span gives as 36.
  Result_Real(result, std::fabs(QZGetReal(args, 0) - QZGetReal(args, 1)) * Factor);
}
// Years and months use the average year of 365.25 days, so a month is 30.4375 days.
constexpr double kPerYear = 0.0027378507871321013;   // 1 / 365.25
constexpr double kPerMonth = 0.03285420944558522;    // 12 / 365.25
constexpr double kPerWeek = 0.14285714285714285;     // 1 / 7
constexpr double kPerDay = 1.0;
constexpr double kPerHour = 24.0;
constexpr double kPerMinute = 1440.0;
constexpr double kPerSecond = 86400.0;

// NaN compares as -1, since both tests are false.
double Compare(double a, double b) { return a == b ? 0.0 : (a > b ? 1.0 : -1.0); }
// The fractional part, sign kept.
double TimeOf(double d) { return d - std::trunc(d); }

void F_DateCompareDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, Compare(QZGetReal(args, 0), QZGetReal(args, 1)));
}
void F_DateCompareDate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Both arguments are read as whole numbers through QZGetInt32 before comparing.
  Result_Real(result, Compare(QZGetInt32(args, 0), QZGetInt32(args, 1)));
}
void F_DateCompareTime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, Compare(TimeOf(QZGetReal(args, 0)), TimeOf(QZGetReal(args, 1))));
}
void F_DateDateOf(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, QZGetInt32(args, 0));
}
void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, TimeOf(QZGetReal(args, 0)));
}

// ---- Texts --------------------------------------------------------------------------------------

// strftime in the environment's locale, through a locale object of this call's own (the
// process-wide locale stays "C" for every other thread).
template <const char* Format>
void F_DateText(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm t;
  if (!DateToTM(QZGetReal(args, 0), &t)) {
    QZCreateString(&result, "invalid time");
    return;
  }
  char text[1024];
  // newlocale with an empty name takes the locale from the environment, and uselocale changes only
  // this thread's locale and hands back the one to restore. When newlocale fails, strftime uses
  // the thread's current locale.
  locale_t environment = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  locale_t previous = environment != static_cast<locale_t>(0) ? uselocale(environment) : static_cast<locale_t>(0);
  const size_t length = std::strftime(text, sizeof text, Format, &t);
  if (environment != static_cast<locale_t>(0)) {
    uselocale(previous);
    freelocale(environment);
  }
  // strftime returns 0 when the text does not fit in 1024 bytes, which leaves an empty string.
  text[length] = '\0';
  QZCreateString(&result, text);
}
// %c, %x and %X are the locale's own date-and-time, date and time layouts.
constexpr char kDateTimeFormat[] = "%c";
constexpr char kDateFormat[] = "%x";
constexpr char kTimeFormat[] = "%X";

// One built-in: its name, handler and argument count, passed as they are to Function_Add.
struct Row {
  const char* name;
  TRoutine handler;
  int argc;
};

const Row kDateRows[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
    {"date_inc_year", F_DateInc<&std::tm::tm_year, 1>, 2},
    {"date_inc_month", F_DateInc<&std::tm::tm_mon, 1>, 2},
    {"date_inc_week", F_DateInc<&std::tm::tm_mday, 7>, 2},
    {"date_inc_day", F_DateInc<&std::tm::tm_mday, 1>, 2},
    {"date_inc_hour", F_DateInc<&std::tm::tm_hour, 1>, 2},
    {"date_inc_minute", F_DateInc<&std::tm::tm_min, 1>, 2},
    {"date_inc_second", F_DateInc<&std::tm::tm_sec, 1>, 2},
    {"date_get_year", F_DateGet<ReadYear, -1>, 1},
    {"date_get_month", F_DateGet<ReadMonth, -1>, 1},
    {"date_get_day", F_DateGet<ReadDay, -1>, 1},
    {"date_get_hour", F_DateGet<ReadHour, -1>, 1},
    {"date_get_minute", F_DateGet<ReadMinute, -1>, 1},
    {"date_get_second", F_DateGet<ReadSecond, -1>, 1},
    {"date_get_weekday", F_DateGet<ReadWeekday, -1>, 1},
    {"date_get_week", F_DateGet<ReadWeek, -1>, 1},
    {"date_get_day_of_year", F_DateGet<ReadDayOfYear, 0>, 1},
    {"date_get_hour_of_year", F_DateGet<ReadHourOfYear, 0>, 1},
    {"date_get_minute_of_year", F_DateGet<ReadMinuteOfYear, 0>, 1},
    {"date_get_second_of_year", F_DateGet<ReadSecondOfYear, 0>, 1},
    {"date_days_in_month", F_DateGet<ReadDaysInMonth, 0>, 1},
    {"date_days_in_year", F_DateGet<ReadDaysInYear, 365>, 1},
    {"date_leap_year", F_DateGet<ReadLeapYear, 0>, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_year_span", F_DateSpan<kPerYear>, 2},
    {"date_month_span", F_DateSpan<kPerMonth>, 2},
    {"date_week_span", F_DateSpan<kPerWeek>, 2},
    {"date_day_span", F_DateSpan<kPerDay>, 2},
    {"date_hour_span", F_DateSpan<kPerHour>, 2},
    {"date_minute_span", F_DateSpan<kPerMinute>, 2},
    {"date_second_span", F_DateSpan<kPerSecond>, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateText<kDateTimeFormat>, 1},
    {"date_date_string", F_DateText<kDateFormat>, 1},
    {"date_time_string", F_DateText<kTimeFormat>, 1},
};
// Fails the build when a row is added or removed without updating the count.
static_assert(sizeof kDateRows / sizeof kDateRows[0] == 43, "the date family has 43 rows");

}  // namespace

void InitDateFunctions() {
  for (const Row& row : kDateRows) Function_Add(row.name, row.handler, row.argc, true);
}

std::tm CurrentTimeToTM() {
  std::tm t{};
  // When the breakdown fails, the zero-filled tm is returned.
  BreakDown(std::time(nullptr), g_DateLocalTime, &t);
  return t;
}

// Gregorian rule: 2024 and 2000 are leap years, but 1900 is not.
bool is_leap_year(int year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

bool date_is_valid(int day, int month, int year) {
  // The month is checked before DaysInMonth indexes its table with month - 1.
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month - 1, year);
}

int GetSecondOfYear(int year, int month, int day, int hour, int minute, int second) {
  // Before year 0 the answer is 0. 1 March 2023 at midnight gives (1 + 31 + 28 - 1) * 86400 =
  // 5097600.
  if (year < 0) return 0;
  int days = day;
  for (int m = 0; m < month - 1 && m < 12; ++m) days += DaysInMonth(m, year);
  return (days - 1) * 86400 + hour * 3600 + minute * 60 + second;
}

int64_t _qztimegm(const std::tm* t) {
  // Years before 1970 are counted as 1970 while the month and day are kept.
  const int year = t->tm_year + 1900 < 1970 ? 1970 : t->tm_year + 1900;
  int64_t days = 0;
  for (int y = 1970; y < year; ++y) days += is_leap_year(y) ? 366 : 365;
  days += DayOfYear(*t) - 1;
  // For example, 1 January 1971 00:00 is 365 whole days, or 31536000 seconds. The day within the
  // year comes from tm_mon and tm_mday, not from tm_yday.
  return days * 86400 + t->tm_hour * 3600 + t->tm_min * 60 + t->tm_sec;
}
