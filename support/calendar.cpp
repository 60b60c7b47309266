// Encoding and decoding of date values, and the local date as one.
#include "support/calendar.h"

#include <cmath>

#include "platform/wintypes.h"

namespace {

const uint8_t kMonthDays[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

constexpr int64_t kDaysIn400Years = 146097;
constexpr int64_t kDaysInCentury = 36524;
constexpr int64_t kDaysIn4Years = 1461;
constexpr int64_t kDaysInYear = 365;
// Day number of 30 December 1899 (day 0 of a date value), counting 1 January of year 1 as day 1.
constexpr int64_t kEpochDayNumber = 693594;
// Day number of 31 December 9999, the last day a date value can stand for.
constexpr int64_t kLastDayNumber = 2958465 + kEpochDayNumber;
constexpr double kMillisecondsPerDay = 86400000.0;

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

bool EncodeCalendarDate(uint16_t year, uint16_t month, uint16_t day, double& value) {
  const uint8_t* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > table[month]) return false;
  int64_t dayOfYear = day;
  for (int m = 1; m < month; ++m) dayOfYear += table[m];
  int64_t y = year - 1;
  value = static_cast<double>(365 * y + y / 4 - y / 100 + y / 400 + dayOfYear - kEpochDayNumber);
  return true;
}

double GetLocalDateValue() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  double value;
  // A clock the calendar cannot hold (after year 9999) gives day 0, 30 December 1899: the label is then a
  // plain, recognisable date rather than digits made of a value that was never set.
  if (!EncodeCalendarDate(now.wYear, now.wMonth, now.wDay, value)) return 0.0;
  // Time fields out of range leave the date at midnight; only the date reaches the label.
  if (now.wHour > 23 || now.wMinute > 59 || now.wSecond > 59) return value;
  return value + (3600000.0 * now.wHour + 60000.0 * now.wMinute + 1000.0 * now.wSecond) / kMillisecondsPerDay;
}

void DecodeCalendarDate(uint16_t& year, uint16_t& month, uint16_t& day, double value) {
  double wholeDay = std::floor(value + static_cast<double>(kEpochDayNumber));
  // Day numbers before 1 January of year 1, after 31 December 9999, and values that are not numbers at all
  // have no calendar date here: they store zeros, as day number 0 does. Testing before the conversion keeps
  // a huge value from overflowing the integer.
  if (!(wholeDay >= 1 && wholeDay <= static_cast<double>(kLastDayNumber))) {
    year = month = day = 0;
    return;
  }
  int64_t t = static_cast<int64_t>(wholeDay) - 1;
  int64_t y = 1;
  if (t >= kDaysIn400Years) {
    y += 400 * (t / kDaysIn400Years);
    t %= kDaysIn400Years;
  }
  int64_t c = t / kDaysInCentury;
  int64_t r = t - kDaysInCentury * c;
  if (c == 4) {  // the last day of a 400-year cycle
    c = 3;
    r = kDaysInCentury;
  }
  y += 100 * c;
  y += 4 * (r / kDaysIn4Years);
  r %= kDaysIn4Years;
  int64_t k = r / kDaysInYear;
  r %= kDaysInYear;
  if (k == 4) {  // 31 December of the leap year that ends a four-year cycle
    k = 3;
    r = kDaysInYear;
  }
  y += k;
  const uint8_t* table = kMonthDays[IsLeapYear(static_cast<int>(y)) ? 1 : 0];
  int m = 1;
  while (r >= table[m]) {
    r -= table[m];
    ++m;
  }
  year = static_cast<uint16_t>(y);
  month = static_cast<uint16_t>(m);
  day = static_cast<uint16_t>(r + 1);
}
