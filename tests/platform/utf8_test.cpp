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
      // Direction controls, invisible characters: Arabic letter mark, first strong isolate, a tag, a
      // Mongolian variation selector, the combining grapheme joiner, Hangul fillers, a variation selector,
      // an interlinear annotation anchor.
      {"a\xD8\x9C"
       "b\xE2\x81\xA8"
       "c\xF3\xA0\x81\x81"
       "d\xE1\xA0\x8B"
       "e\xCD\x8F"
       "f\xE1\x85\x9F"
       "g\xE3\x85\xA4"
       "h\xEF\xBE\xA0"
       "i\xEF\xB8\x8F"
       "j\xEF\xBF\xB9"
       "k",
       63, "a?b?c?d?e?f?g?h?i?j?k"},
      // Marks: four on a letter are kept (e with dot below and circumflex, decomposed, keeps both); more, or
      // one with no letter to go on (at the start, after a character replaced), become "?".
      {"e\xCC\xA3\xCC\x82", 63, "e\xCC\xA3\xCC\x82"},
      {"o\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81p\xCC\x81", 63,
       "o\xCC\x81\xCC\x81\xCC\x81\xCC\x81??p\xCC\x81"},
      {"\xCC\x81x\x1b\xCC\x81", 63, "?x??"},
      {std::string(100, 'n'), 63, std::string(63, 'n')},
      {"ab\xC3\xA9", 3, "ab"},  // cut on a character boundary
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, platform::PrintableText(c.text, c.max)) << c.text;
}

}  // namespace
