// Calendar dates: encoding, decoding with its cycle corrections, and the local date value.
#include "support/calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/fake/fake_clock.h"

namespace {

struct Date {
  uint16_t year, month, day;
};

Date Decode(double value) {
  Date d{99, 99, 99};
  DecodeCalendarDate(d.year, d.month, d.day, value);
  return d;
}

}  // namespace

TEST(CalendarTest, EncodesValidDates) {
  struct Case {
    Date date;
    double value;
  } cases[] = {
      {{1899, 12, 30}, 0},        // day 0
      {{1900, 1, 1}, 2},          //
      {{2000, 1, 1}, 36526},      //
      {{2000, 2, 29}, 36585},     // a leap day of a year divisible by 400
      {{2024, 12, 9}, 45635},     //
      {{1, 1, 1}, -693593},       // the first day
      {{9999, 12, 31}, 2958465},  // the last day
      {{1600, 2, 29}, -109512},   //
  };
  for (const Case& c : cases) {
    double value = 12345.5;
    ASSERT_TRUE(EncodeCalendarDate(c.date.year, c.date.month, c.date.day, value)) << c.date.year;
    EXPECT_EQ(c.value, value) << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

TEST(CalendarTest, RejectsInvalidDatesAndStoresNothing) {
  const Date cases[] = {
      {1900, 2, 29},  // a century that is not a leap year
      {2023, 2, 29},  // a common year
      {2024, 4, 31},  // April has 30 days
      {0, 1, 1},      // year 0
      {10000, 1, 1},  // after 9999
      {2024, 0, 1},   // month 0
      {2024, 13, 1},  // month 13
      {2024, 1, 0},   // day 0
      {2024, 1, 32},  //
  };
  for (const Date& d : cases) {
    double value = 12345.5;
    EXPECT_FALSE(EncodeCalendarDate(d.year, d.month, d.day, value))
        << d.year << "-" << d.month << "-" << d.day;
    EXPECT_EQ(12345.5, value);
  }
}

TEST(CalendarTest, DecodesValues) {
  struct Case {
    double value;
    Date date;
  } cases[] = {
      {0, {1899, 12, 30}},           //
      {0.5, {1899, 12, 30}},         // noon of day 0
      {-0.5, {1899, 12, 29}},        // the whole part is taken downwards
      {36891, {2000, 12, 31}},       // the last day of a 400-year cycle (century count 4)
      {38352, {2004, 12, 31}},       // the last day of a four-year cycle (year count 4)
      {-693593, {1, 1, 1}},          // the first day
      {2958465.99, {9999, 12, 31}},  // the last day, late in the evening
      {45635.25, {2024, 12, 9}},     //
      {36585, {2000, 2, 29}},        //
  };
  for (const Case& c : cases) {
    Date d = Decode(c.value);
    EXPECT_EQ(c.date.year, d.year) << c.value;
    EXPECT_EQ(c.date.month, d.month) << c.value;
    EXPECT_EQ(c.date.day, d.day) << c.value;
  }
}

TEST(CalendarTest, ValuesOutsideTheCalendarDecodeToZeros) {
  const double cases[] = {
      -693593.5,                                 // day number 0
      -693594,                                   // before year 1
      -1e9,                                      //
      2958466,                                   // after 31 December 9999
      1e300,                                     // too large for any integer
      std::numeric_limits<double>::infinity(),   //
      -std::numeric_limits<double>::infinity(),  //
      std::numeric_limits<double>::quiet_NaN(),  //
  };
  for (double value : cases) {
    Date d = Decode(value);
    EXPECT_EQ(0, d.year) << value;
    EXPECT_EQ(0, d.month) << value;
    EXPECT_EQ(0, d.day) << value;
  }
}

TEST(CalendarTest, EveryDayFromYear1To9999RoundTrips) {
  const uint8_t kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const double kLateEvening = 86399000.0 / 86400000.0;
  double expected = -693593;
  int failures = 0;
  for (int year = 1; year <= 9999 && failures < 5; ++year) {
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    for (int month = 1; month <= 12; ++month) {
      int days = kDays[month] + (month == 2 && leap ? 1 : 0);
      for (int day = 1; day <= days; ++day) {
        double value = 0;
        bool encoded = EncodeCalendarDate(year, month, day, value);
        // Consecutive days have consecutive values, and every time of that day decodes to the day.
        Date early = Decode(value), late = Decode(value + kLateEvening);
        if (!encoded || value != expected || early.year != year || early.month != month || early.day != day ||
            late.year != year || late.month != month || late.day != day) {
          ADD_FAILURE() << year << "-" << month << "-" << day << " value " << value << " decodes to "
                        << early.year << "-" << early.month << "-" << early.day;
          ++failures;
        }
        expected += 1;
      }
    }
  }
  EXPECT_EQ(2958466, expected);
}

TEST(CalendarTest, LocalDateValueCarriesTheTimeOfDayInWholeSeconds) {
  platform::ScopedLocalTime clock(SYSTEMTIME{2024, 12, 1, 9, 23, 59, 59, 999});
  double value = GetLocalDateValue();
  EXPECT_DOUBLE_EQ(45635 + 86399000.0 / 86400000.0, value);  // the milliseconds are not used
  Date d = Decode(value);
  EXPECT_EQ(2024, d.year);
  EXPECT_EQ(12, d.month);
  EXPECT_EQ(9, d.day);
}

TEST(CalendarTest, LocalDateValueOfAClockOutsideItsRange) {
  struct Case {
    SYSTEMTIME time;
    double value;
  } cases[] = {
      {{2024, 12, 1, 9, 0, 0, 0, 0}, 45635},     // midnight
      {{2024, 12, 1, 9, 12, 0, 0, 0}, 45635.5},  // noon
      {{2024, 12, 1, 9, 24, 0, 0, 0}, 45635},    // hour 24: the date at midnight
      {{2024, 12, 1, 9, 10, 60, 0, 0}, 45635},   // minute 60
      {{2024, 12, 1, 9, 10, 0, 60, 0}, 45635},   // second 60
      {{10000, 1, 6, 1, 12, 0, 0, 0}, 0},        // after year 9999: day 0
      {{2024, 13, 0, 1, 12, 0, 0, 0}, 0},        // month 13
  };
  for (const Case& c : cases) {
    platform::ScopedLocalTime clock(c.time);
    EXPECT_DOUBLE_EQ(c.value, GetLocalDateValue())
        << c.time.wYear << "-" << c.time.wMonth << " " << c.time.wHour << ":" << c.time.wMinute;
  }
}
