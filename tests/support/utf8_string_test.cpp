#include "support/utf8_string.h"

#include <gtest/gtest.h>

TEST(Utf8StringTest, NewStringIsEmpty) {
  CUtf8String s;
  EXPECT_EQ(0, s.GetLength());
  EXPECT_EQ(2, s.GetCapacity());
}
