// The local-time override that tests use to pin the date.
#include "platform/fake/fake_clock.h"

#include <gtest/gtest.h>

namespace {

SYSTEMTIME Now() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return t;
}

}  // namespace

TEST(FakeClockTest, OverridesNestAndTheMachineClockReturns) {
  {
    // Fields are given as year, month, day, hour, minute and second, matching wDay 5 and wSecond
    // 15 below.
    platform::ScopedLocalTime outer(2026, 1, 5, 8, 30, 15);
    EXPECT_EQ(2026, Now().wYear);
    EXPECT_EQ(15, Now().wSecond);
    {
      // In SYSTEMTIME field order, 5 is wDayOfWeek and 31 is wDay.
      platform::ScopedLocalTime inner(SYSTEMTIME{1999, 12, 5, 31, 23, 59, 59, 0});
      EXPECT_EQ(1999, Now().wYear);
      EXPECT_EQ(31, Now().wDay);
    }
    EXPECT_EQ(2026, Now().wYear);
    EXPECT_EQ(5, Now().wDay);
  }
  // With both overrides gone the real clock returns, so only loose range checks are possible.
  SYSTEMTIME real = Now();
  EXPECT_GE(real.wYear, 2024);
  EXPECT_GE(real.wMonth, 1);
  EXPECT_LE(real.wMonth, 12);
  EXPECT_LE(real.wHour, 23);
}
