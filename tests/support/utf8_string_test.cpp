// CUtf8String: growth, appends and assignment, the cleaned copies, and the UTF-8 / UTF-16 conversions.
#include "support/utf8_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

// UTF-16 text in the platform's unit (char16_t on Linux, wchar_t on Windows).
using WideString = std::basic_string<OLECHAR>;

namespace {

WideString Wide(CUtf8String& s) { return WideString(s.GetWide()); }

// The UTF-8 text AppendWide makes of a UTF-16 text.
std::string Narrow(const WideString& wide) {
  CUtf8String s;
  s.AppendWide(wide.c_str());
  return s.GetText();
}

}  // namespace

TEST(Utf8StringTest, NewStringIsEmptyAndUnchanged) {
  CUtf8String s;
  EXPECT_EQ(0, s.GetLength());
  EXPECT_EQ(2, s.GetCapacity());
  EXPECT_FALSE(s.IsChanged());
  EXPECT_STREQ("", s.GetText());
  EXPECT_EQ(OLESTR(""), Wide(s));
  CUtf8String fromNull(static_cast<const char*>(nullptr));
  EXPECT_FALSE(fromNull.IsChanged());
  EXPECT_EQ(2, fromNull.GetCapacity());
}

TEST(Utf8StringTest, CapacityDoublesUntilTheTextFits) {
  struct Case {
    std::vector<std::string> appends;
    int capacity;
  } cases[] = {
      {{"a"}, 2},                        // 1 byte and the NUL fill the first block
      {{"abc"}, 4},                      //
      {{"abc", "d"}, 8},                 // one more character doubles again
      {{"hello"}, 8},                    // 6 bytes needed
      {{"1234567"}, 8},                  // exactly full
      {{"12345678"}, 16},                //
      {{std::string(1000, 'x')}, 1024},  // doubled several times, in one resize
      {{"", "", ""}, 2},                 // empty appends never grow
  };
  for (const Case& c : cases) {
    CUtf8String s;
    std::string expected;
    for (const std::string& a : c.appends) {
      s.Append(a.c_str());
      expected += a;
    }
    EXPECT_EQ(expected, s.GetText());
    EXPECT_EQ(static_cast<int>(expected.size()), s.GetLength());
    EXPECT_EQ(c.capacity, s.GetCapacity()) << expected.size() << " bytes";
  }
}

TEST(Utf8StringTest, NullAppendChangesNothingEmptyAppendMarksChanged) {
  CUtf8String s;
  s.Append(static_cast<const char*>(nullptr));
  s.AppendWide(nullptr);
  EXPECT_FALSE(s.IsChanged());
  s.Append("");
  EXPECT_TRUE(s.IsChanged());
  EXPECT_EQ(0, s.GetLength());
  EXPECT_EQ(OLESTR(""), Wide(s));
}

TEST(Utf8StringTest, AppendIntWritesSignedDecimal) {
  struct Case {
    int value;
    const char* text;
  } cases[] = {
      {0, "0"},                  // one digit
      {-42, "-42"},              // minus sign, no padding
      {INT_MIN, "-2147483648"},  // 11 characters
      {INT_MAX, "2147483647"},   //
      {2024, "2024"},            //
  };
  for (const Case& c : cases) {
    CUtf8String s("n=");
    s.AppendInt(c.value);
    EXPECT_EQ(std::string("n=") + c.text, s.GetText());
  }
}

TEST(Utf8StringTest, AppendsChain) {
  CUtf8String s;
  s.AppendInt(2024).Append("_").AppendInt(12).AppendChar('_').Append(CUtf8String("9"));
  EXPECT_STREQ("2024_12_9", s.GetText());
  EXPECT_EQ(9, s.GetLength());
}

TEST(Utf8StringTest, AssignResetsFirst) {
  struct Case {
    const char* text;
    int capacity;
    bool changed;
  } cases[] = {
      {nullptr, 2, false},  // a null text leaves a fresh string
      {"", 2, true},        //
      {"a", 2, true},       // 1 byte fits the reset block
      {"ab", 4, true},      //
  };
  for (const Case& c : cases) {
    CUtf8String s(std::string(300, 'q').c_str());
    s.GetWide();
    s.Assign(c.text);
    EXPECT_STREQ(c.text == nullptr ? "" : c.text, s.GetText());
    EXPECT_EQ(c.capacity, s.GetCapacity());
    EXPECT_EQ(c.changed, s.IsChanged());
  }
}

TEST(Utf8StringTest, OwnTextCanBeAppendedAndAssigned) {
  std::string expected = "ab";
  CUtf8String s("ab");
  for (int i = 0; i < 10; ++i) {
    s.Append(s);  // grows the very block the source lives in
    expected += expected;
  }
  EXPECT_EQ(expected, s.GetText());
  s.Append(s.GetText() + 2046);  // a tail of its own text
  EXPECT_EQ(expected + "ab", s.GetText());
  s.Assign(s);
  EXPECT_EQ(expected + "ab", s.GetText());
  s.Assign(s.GetText() + 2048);  // a tail, which the reset would free
  EXPECT_STREQ("ab", s.GetText());
  s.Append("\xC3\xBC");
  s.AssignWide(s.GetWide() + 1);  // a tail of its own UTF-16 copy
  EXPECT_STREQ("b\xC3\xBC", s.GetText());
  s.AssignWide(s.GetWide());
  EXPECT_STREQ("b\xC3\xBC", s.GetText());
}

TEST(Utf8StringTest, CopiesOwnTheirText) {
  CUtf8String a("disc");
  CUtf8String b(a);
  a.Append("-1");
  EXPECT_STREQ("disc", b.GetText());
  EXPECT_NE(a.GetText(), b.GetText());
}

TEST(Utf8StringTest, TrimWhitespace) {
  struct Case {
    const char* input;
    const char* result;
  } cases[] = {
      {"  /write\t", "/write"},  // blanks and tab at the ends
      {"\r\n a b \r\n", "a b"},  // CR and LF; inner blank kept
      {"\va\f", "\va\f"},        // vertical tab and form feed are not blank
      {"", ""},                  //
      {" \t\r\n ", ""},          // all blank
      {nullptr, ""},             //
      {"x", "x"},                //
  };
  for (const Case& c : cases) EXPECT_STREQ(c.result, TrimWhitespace(c.input).GetText());
}

TEST(Utf8StringTest, ToUpperCaseFoldsOnlyAsciiLetters) {
  struct Case {
    const char* input;
    const char* result;
  } cases[] = {
      {"/write", "/WRITE"},                              //
      {"abcxyz-ABC_019", "ABCXYZ-ABC_019"},              // all 26 boundaries, others unchanged
      {"caf\xC3\xA9 \xC3\xBC", "CAF\xC3\xA9 \xC3\xBC"},  // accented letters stay as they are
      {"", ""},                                          //
      {nullptr, ""},                                     //
  };
  for (const Case& c : cases) EXPECT_STREQ(c.result, ToUpperCase(c.input).GetText());
}

TEST(Utf8StringTest, RemoveQuotesEverywhere) {
  struct Case {
    const char* input;
    const char* result;
  } cases[] = {
      {"\"C:\\data\"", "C:\\data"},  // around
      {"a\"b\"c", "abc"},            // inside
      {"\"\"\"", ""},                // only quotes
      {"'single'", "'single'"},      // single quotes are kept
      {nullptr, ""},                 // defensive: no caller passes null
  };
  for (const Case& c : cases) EXPECT_STREQ(c.result, RemoveQuotes(c.input).GetText());
}

TEST(Utf8StringTest, GetWideFollowsTheText) {
  CUtf8String s("M\xC3\xBCll");
  EXPECT_EQ(OLESTR("M\u00FCll"), Wide(s));
  s.Append(" \xF0\x9F\x93\x80");  // outside the BMP: a surrogate pair
  EXPECT_EQ(OLESTR("M\u00FCll \U0001F4C0"), Wide(s));
  s.Assign("x");
  EXPECT_EQ(OLESTR("x"), Wide(s));
}

TEST(Utf8StringTest, WellFormedUtf16RoundTrips) {
  const WideString cases[] = {
      OLESTR(""),                                //
      OLESTR("C:\\Users\\Zo\u00EB\\Backup 01"),  // Latin-1 letter
      OLESTR("\u0414\u0438\u0441\u043A"),        // Cyrillic
      OLESTR("\u5149\u76D8"),                    // CJK
      OLESTR("\U0001F4C0\U00010348\U0010FFFF"),  // non-BMP, up to the last code point
      OLESTR("\uFFFD\uE000\u07FF\u0800"),        // boundaries of the 2- and 3-byte forms
  };
  for (const WideString& wide : cases) {
    CUtf8String s;
    s.AppendWide(wide.c_str());
    EXPECT_EQ(wide, Wide(s));
    CUtf8String assigned("old");
    assigned.AssignWide(wide.c_str());
    EXPECT_EQ(wide, Wide(assigned));
  }
  EXPECT_EQ("\xF0\x9F\x93\x80", Narrow(OLESTR("\U0001F4C0")));
}

// On Windows the conversion is the system's, which may put fewer U+FFFD for an overlong or surrogate form
// than the stand-in on Linux: there runs of them count as one. No malformed byte may become anything else.
WideString ReplacementRuns(const WideString& text) {
#ifdef _WIN32
  WideString runs;
  for (OLECHAR unit : text)
    if (unit != 0xFFFD || runs.empty() || runs.back() != 0xFFFD) runs.push_back(unit);
  return runs;
#else
  return text;  // the stand-in's own conversion: exact
#endif
}

TEST(Utf8StringTest, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* input;
    WideString wide;
  } cases[] = {
      {"a\x80z", OLESTR("a\uFFFDz")},  // lone continuation byte
      {"\xE2\x82", OLESTR("\uFFFD")},  // truncated at the end
      {"\xE2\x82"
       "A",
       OLESTR("\uFFFDA")},                                       // truncated before an ASCII byte
      {"\xF0\x9F\x93", OLESTR("\uFFFD")},                        // truncated 4-byte sequence
      {"\xC0\xAF", OLESTR("\uFFFD\uFFFD")},                      // overlong '/'
      {"\xE0\x80\xAF", OLESTR("\uFFFD\uFFFD\uFFFD")},            // overlong 3-byte form
      {"\xED\xA0\x80", OLESTR("\uFFFD\uFFFD\uFFFD")},            // an encoded surrogate
      {"\xF4\x90\x80\x80", OLESTR("\uFFFD\uFFFD\uFFFD\uFFFD")},  // above U+10FFFF
      {"\xFF"
       "ok",
       OLESTR("\uFFFDok")},  // a byte that never occurs
  };
  for (const Case& c : cases) {
    CUtf8String s(c.input);
    EXPECT_EQ(ReplacementRuns(c.wide), ReplacementRuns(Wide(s))) << c.input;
  }
}

TEST(Utf8StringTest, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    WideString wide;
    const char* text;
  } cases[] = {
      {OLESTR("a\xD800z"), "a\xEF\xBF\xBDz"},                // high surrogate without its pair
      {OLESTR("a\xDC00"), "a\xEF\xBF\xBD"},                  // low surrogate alone
      {OLESTR("\xD800"), "\xEF\xBF\xBD"},                    // high surrogate at the end
      {OLESTR("\xDC00\xD800"), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in the wrong order
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, Narrow(c.wide));
}
