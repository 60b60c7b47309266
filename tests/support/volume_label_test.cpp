// The volume label: cleaning of a "/vol" argument and the date label.
#include "support/volume_label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "tests/support/argument_list.h"

TEST(VolumeLabelTest, CleanKeepsLettersDigitsAndUnderscoresUpperCased) {
  struct Case {
    std::string input;
    std::string label;
  } cases[] = {
      {"my disc-2024", "MYDISC2024"},            // blank and hyphen dropped
      {"Backup_01", "BACKUP_01"},                // underscore kept
      {"Q3.Report", "Q3REPORT"},                 // full stop dropped
      {"caf\xC3\xA9 2", "CAF2"},                 // every byte of a UTF-8 letter dropped
      {"\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA", ""},  // Cyrillic only
      {"\xE5\x85\x89\xE7\x9B\x98", ""},          // CJK only
      {"!!! -- ... \t", ""},                     // punctuation and blanks only
      {"", ""},                                  //
      {"\"quoted\"\x01\x7F", "QUOTED"},          // quotes and control bytes dropped
      {std::string(600, 'a') + "-" + std::string(300, 'Z'),
       std::string(900, 'A').replace(600, 300, 300, 'Z')},
  };
  for (const Case& c : cases) {
    CUtf8String label = CleanVolumeLabel(c.input.c_str());
    EXPECT_EQ(c.label, label.GetText()) << c.input;
    EXPECT_EQ(static_cast<int>(c.label.size()), label.GetLength());
  }
}

TEST(VolumeLabelTest, VolOptionGivesTheCleanedArgument) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string label;
  } cases[] = {
      {{"m", "/write", "C:\\d", "E:", "/vol", "Backup"}, true, "BACKUP"},  //
      {{"m", "/VOL", "my disc-2024", "/write"}, true, "MYDISC2024"},       // option in upper case
      {{"m", "/Vol", "\"Q3.Report\""}, true, "Q3REPORT"},                  // quotes never reach the label
      {{"m", "/vol", "/finalize"}, true, "FINALIZE"},                      // the next option is the argument
      {{"m", "/vol", "A", "/vol", "B"}, true, "A"},                        // the first /vol counts
      {{"m", "/write", "C:\\d", "E:", "/vol"}, false, ""},                 // /vol as the last argument
      {{"m", "/vol", "!!!"}, false, ""},                                   // punctuation only
      {{"m", "/vol", "\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA"}, false, ""},      // non-Latin script
      {{"m", "/vol", ""}, false, ""},                                      // empty argument
  };
  // A pinned clock shows that a rejected /vol never falls back to the date.
  platform::ScopedLocalTime clock(2026, 1, 5);
  for (const Case& c : cases) {
    auto list = MakeArgumentList(c.args);
    CUtf8String label;
    EXPECT_EQ(c.ok, BuildVolumeLabel(*list, label)) << c.args[2];
    EXPECT_EQ(c.label, label.GetText()) << c.args[2];
  }
}

TEST(VolumeLabelTest, WithoutVolTheLabelIsTheLocalDate) {
  struct Case {
    SYSTEMTIME time;
    std::string label;
  } cases[] = {
      {{2026, 1, 1, 5, 10, 0, 0, 0}, "2026_1_5"},        // no leading zeros
      {{2024, 12, 1, 9, 23, 59, 59, 999}, "2024_12_9"},  // a second before midnight is still that day
      {{2025, 10, 5, 31, 0, 0, 0, 0}, "2025_10_31"},     //
      {{1, 1, 1, 1, 0, 0, 0, 0}, "1_1_1"},               // the first day of the calendar
      {{10000, 1, 6, 1, 0, 0, 0, 0}, "1899_12_30"},      // a clock past 9999 gives day 0
  };
  for (const Case& c : cases) {
    platform::ScopedLocalTime clock(c.time);
    auto list = MakeArgumentList({"m", "/write", "C:\\data", "E:", "/finalize"});
    CUtf8String label;
    EXPECT_TRUE(BuildVolumeLabel(*list, label));
    EXPECT_EQ(c.label, label.GetText());
  }
}
