// Track point times; see track_time.h.
#include "track_time.h"

#include <stdio.h>

namespace ombrix_track {

namespace {

// Turns date-time text or Unix seconds into Unix milliseconds, and such a time back into UTC text,
// in integer arithmetic. Both parsers share the fraction helper, accept a text only when its whole
// length is used up, and write the result only on success. Dates pass through a count of days from
// 1970-01-01, which formatting inverts.
const int64_t kMsPerSecond = 1000;
const int64_t kMsPerDay = 86400 * kMsPerSecond;

bool digit(char c) { return c >= '0' && c <= '9'; }

// n digits at text[at]; false when any is not a digit.
bool digits(const char* text, size_t length, size_t at, size_t n, int* value) {
  if (at + n > length) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!digit(text[at + i])) return false;
    v = v * 10 + (text[at + i] - '0');
  }
  *value = v;
  return true;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int year, int month, int day) {
  // Years begin in March here, so that a leap day comes last and shifts no other month; January
  // and February belong to the year before.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era is 400 years, 146097 days. 1970-01-01 is year 369 of era 4, day of year 306: 584388 +
  // 135080 - 719468 = 0.
  return static_cast<int64_t>(era) * 146097 + day_of_era - 719468;
}

void civil_from_days(int64_t days, int* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  // The divisions take out leap days, so that the last day of a cycle stays in its year: day
  // 146096 gives (146096 - 100 + 4 - 1) / 365 = 399, where a plain division gives 400.
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t mp = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(year_of_era + era * 400 + (*month <= 2 ? 1 : 0));
}

// Fraction digits after a decimal point at text[at], as milliseconds rounded
// to the nearest (1000 when they round up to a whole second); *end is the
// first byte after them. At least one digit.
bool fraction_ms(const char* text, size_t length, size_t at, int64_t* ms, size_t* end) {
  int64_t micro = 0;  // the first four digits, in tenths of a millisecond
  size_t n = 0;
  while (at + n < length && digit(text[at + n])) {
    // Later digits are passed over, so a long fraction cannot overflow; the fourth alone decides
    // the rounding: .12349 gives 1234, then 123.
    if (n < 4) micro = micro * 10 + (text[at + n] - '0');
    ++n;
  }
  if (n == 0) return false;
  for (size_t k = n; k < 4; ++k) micro *= 10;
  *ms = (micro + 5) / 10;
  *end = at + n;
  return true;
}

}  // namespace

bool parse_iso_time(const char* text, size_t length, int64_t* unix_ms) {
  int year, month, day, hour, minute, second;
  // The length test comes before the direct reads of the separators; digits() checks its own
  // bounds.
  if (!digits(text, length, 0, 4, &year) || length < 19 || text[4] != '-' || !digits(text, length, 5, 2, &month) ||
      text[7] != '-' || !digits(text, length, 8, 2, &day) || text[10] != 'T' || !digits(text, length, 11, 2, &hour) ||
      text[13] != ':' || !digits(text, length, 14, 2, &minute) || text[16] != ':' ||
      !digits(text, length, 17, 2, &second)) {
    return false;
  }
  // The month's range is tested before days_in_month, which uses it as a table index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  size_t at = 19;
  int64_t ms = 0;
  if (at < length && text[at] == '.' && !fraction_ms(text, length, at + 1, &ms, &at)) return false;
  int64_t offset_minutes = 0;
  if (at < length && text[at] == 'Z') {
    ++at;
  } else if (at < length && (text[at] == '+' || text[at] == '-')) {
    int zone_hours, zone_minutes;
    if (!digits(text, length, at + 1, 2, &zone_hours) || at + 3 >= length || text[at + 3] != ':' ||
        !digits(text, length, at + 4, 2, &zone_minutes) || zone_hours > 14 || zone_minutes > 59) {
      return false;
    }
    offset_minutes = (text[at] == '-' ? -1 : 1) * (zone_hours * 60 + zone_minutes);
    at += 6;
  }
  if (at != length) return false;
  // May be negative or exceed a day, which the sum below carries into the date: 00:30+02:00 gives
  // -5400, 22:30 of the day before.
  const int64_t seconds_of_day = hour * 3600 + minute * 60 + second - offset_minutes * 60;
  *unix_ms = days_from_civil(year, month, day) * kMsPerDay + seconds_of_day * kMsPerSecond + ms;
  return true;
}

bool parse_unix_seconds(const char* text, size_t length, int64_t* unix_ms) {
  const size_t kMaxIntegerDigits = 12;
  int64_t seconds = 0;
  size_t at = 0;
  while (at < length && digit(text[at])) {
    // Leading zeros count too. Twelve digits leave ample room in 64 bits for the multiplication by
    // 1000.
    if (at == kMaxIntegerDigits) return false;
    seconds = seconds * 10 + (text[at] - '0');
    ++at;
  }
  if (at == 0) return false;
  int64_t ms = 0;
  if (at < length && text[at] == '.' && !fraction_ms(text, length, at + 1, &ms, &at)) return false;
  if (at != length) return false;
  *unix_ms = seconds * kMsPerSecond + ms;
  return true;
}

void format_time(int64_t unix_ms, char* text, size_t size) {
  int64_t days = unix_ms / kMsPerDay;
  int64_t ms_of_day = unix_ms % kMsPerDay;
  // Division truncates toward zero, so times before 1970 need a day borrowed: -1 becomes day -1
  // and 86399999 ms, 1969-12-31T23:59:59.999Z.
  if (ms_of_day < 0) {
    ms_of_day += kMsPerDay;
    --days;
  }
  int year, month, day;
  civil_from_days(days, &year, &month, &day);
  const int64_t seconds = ms_of_day / kMsPerSecond;
  snprintf(text, size, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day, static_cast<int>(seconds / 3600),
           static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
           static_cast<int>(ms_of_day % kMsPerSecond));
}

}  // namespace ombrix_track
