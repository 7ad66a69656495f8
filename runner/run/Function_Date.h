// Dates and times for scripts. A datetime is a double counting days since 30 December 1899 00:00,
// its fraction the time of day (25569 is 1 January 1970 00:00). Every conversion goes through the
// C library's seconds since 1970 and broken-down times; g_DateLocalTime chooses whether times are
// broken down (and built) in local time or in UTC. Breakdowns use the re-entrant conversions and
// the text built-ins a locale of their own for the call, so no other thread sees shared state
// change. Main thread only (g_DateLocalTime is not guarded).
#pragma once

#include <cstdint>
#include <ctime>

// True at start: local time; date_set_timezone(1) switches to UTC.
extern bool g_DateLocalTime;

// The 43 date_* rows, registered by InitMiscFunctions at their place in its order.
void InitDateFunctions();

// The current time broken down by the setting (current_year .. current_second read it).
std::tm CurrentTimeToTM();

bool is_leap_year(int year);
// Whether day/month (1 to 12)/year name a day of the calendar.
bool date_is_valid(int day, int month, int year);
// The second of the year of those fields (month 1 to 12), counted from 0; 0 for a negative year.
int GetSecondOfYear(int year, int month, int day, int hour, int minute, int second);
// Seconds since 1970 of a UTC breakdown, for years from 1970 on (earlier years count as 1970).
int64_t _qztimegm(const std::tm* t);
