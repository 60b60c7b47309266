// The strict UTF-8 decoder and the printable filter for outside text.
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Test, OnlyWellFormedSequencesAreValid) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"caf\xC3\xA9", true},
      {"\xE2\x82\xAC", true},       // U+20AC
      {"\xF0\x9F\x98\x80", true},   // U+1F600, beyond the basic plane
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF, the last code point
      {"o\xC0\xAF", false},         // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong in three bytes
      {"\xF0\x80\x80\xAF", false},  // overlong in four bytes
      {"\xED\xA0\x80", false},      // an encoded surrogate (U+D800)
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},  // a lead byte no character has
      {"caf\xE9", false},           // Latin-1
      {"\xC3", false},              // cut short
      {"\x80", false},              // a lone continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(c.valid, platform::IsValidUtf8(std::string(c.bytes))) << c.bytes;
}

TEST(Utf8Test, PrintableTextKeepsLettersAndReplacesWhatATerminalActsOn) {
  struct Case {
    std::string text;
    size_t max;
    std::string shown;
  } cases[] = {
      {"morvadyn", 63, "morvadyn"},
      {"x\r\nBurn Complete!\r\n", 63, "x??Burn Complete!??"},  // no line of its own
      {"\x1b[2Jgone", 63, "?[2Jgone"},                         // no escape sequence
      {"caf\xC3\xA9 \xE6\x97\xA5", 63, "caf\xC3\xA9 \xE6\x97\xA5"},
      {"a\xC2\x9B"
       "b",
       63, "a?b"},  // C1 control (a CSI)
      {"a\xE2\x80\xAE"
       "b",
       63, "a?b"},               // right-to-left override
      {"o\xC0\xAF", 63, "o??"},  // malformed bytes, one mark each
      {std::string(100, 'n'), 63, std::string(63, 'n')},
      {"ab\xC3\xA9", 3, "ab"},  // cut on a character boundary
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, platform::PrintableText(c.text, c.max)) << c.text;
}

}  // namespace
