// The argument list: growth of its two arrays, item access, the error records and the option lookup.
#include "support/string_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/support/argument_list.h"

TEST(StringListTest, RoomDoublesWhenCountPlusTwoReachesIt) {
  struct Case {
    int appends;
    uint32_t room;
  } cases[] = {
      {0, 1},      // a new list has room for one entry
      {1, 2},      // the first append doubles at once
      {2, 4},      //
      {3, 8},      //
      {6, 8},      // six entries still fit in eight
      {7, 16},     // the seventh doubles to sixteen
      {15, 32},    // the fifteenth to thirty-two
      {201, 256},  // a program path and 200 arguments
  };
  for (const Case& c : cases) {
    CStringList list;
    for (int i = 0; i < c.appends; ++i) list.Add("x", i);
    EXPECT_EQ(c.appends, list.GetCount());
    EXPECT_EQ(c.room, list.GetItemCapacity()) << c.appends << " appends";
    EXPECT_EQ(c.room, list.GetObjectCapacity()) << c.appends << " appends";
  }
}

TEST(StringListTest, TwoHundredArgumentsKeepTheirOrder) {
  std::vector<std::string> args{"morvadyn"};
  for (int i = 0; i < 200; ++i) args.push_back("arg" + std::to_string(i));
  auto list = MakeArgumentList(args);
  ASSERT_EQ(201, list->GetCount());
  EXPECT_EQ(256u, list->GetItemCapacity());
  EXPECT_EQ(256u, list->GetObjectCapacity());
  for (int i = 0; i < 201; ++i) EXPECT_STREQ(args[i].c_str(), list->ItemAt(i)->GetText());
}

TEST(StringListTest, WideArgumentsBecomeUtf8) {
  auto list = MakeArgumentList({"M\xC3\xBCll", "\xF0\x9F\x93\x80 disc", ""});
  ASSERT_EQ(3, list->GetCount());
  EXPECT_STREQ("M\xC3\xBCll", list->ItemAt(0)->GetText());
  EXPECT_STREQ("\xF0\x9F\x93\x80 disc", list->ItemAt(1)->GetText());
  EXPECT_STREQ("", list->ItemAt(2)->GetText());
}

TEST(StringListTest, ItemAtOutsideTheListRaisesTheIndex) {
  auto list = MakeArgumentList({"a", "b", "c", "d", "e"});
  for (int index : {5, -1, 6, INT_MIN, INT_MAX}) {
    try {
      list->ItemAt(index);
      ADD_FAILURE() << "no error for index " << index;
    } catch (const EListIndexOutOfBounds& e) {
      EXPECT_EQ(index, e.GetCode());
      EXPECT_EQ("EListIndexOutOfBounds (" + std::to_string(index) + ")", e.GetMessage());
    }
  }
  EXPECT_STREQ("e", list->ItemAt(4)->GetText());
}

TEST(StringListTest, ErrorRecordsFormatClassNameAndCode) {
  EXPECT_STREQ("EXCEPTION (0)", Exception().GetMessage());
  EXPECT_STREQ("EOutOfMemory (0)", EOutOfMemory().GetMessage());
  EXPECT_EQ(0, EOutOfMemory().GetCode());
  EXPECT_STREQ("EListIndexOutOfBounds (5)", EListIndexOutOfBounds(5).GetMessage());
  EXPECT_STREQ("EListIndexOutOfBounds (-2147483648)", EListIndexOutOfBounds(INT_MIN).GetMessage());
}

TEST(StringListTest, ClearEmptiesTheListAndItStaysUsable) {
  CStringList list;
  for (int i = 0; i < 20; ++i) list.Add("item", i);
  list.Clear();
  EXPECT_EQ(0, list.GetCount());
  EXPECT_EQ(1u, list.GetItemCapacity());
  EXPECT_EQ(1u, list.GetObjectCapacity());
  EXPECT_THROW(list.ItemAt(0), EListIndexOutOfBounds);
  list.Add("again", 0);
  EXPECT_STREQ("again", list.ItemAt(0)->GetText());
}

TEST(StringListTest, ItemTextOutsideTheListIsEmpty) {
  auto list = MakeArgumentList({"morvadyn", "\"C:\\my data\"", "a\"b\"c"});
  EXPECT_STREQ("", GetItemText(*list, -1).GetText());
  EXPECT_STREQ("", GetItemText(*list, 3).GetText());
  EXPECT_STREQ("\"C:\\my data\"", GetItemText(*list, 1).GetText());
  EXPECT_STREQ("C:\\my data", GetUnquotedItem(*list, 1).GetText());
  EXPECT_STREQ("abc", GetUnquotedItem(*list, 2).GetText());
  EXPECT_STREQ("", GetUnquotedItem(*list, 7).GetText());
}

TEST(OptionLookupTest, FindOption) {
  struct Case {
    std::vector<std::string> args;
    const char* option;
    int index;
  } cases[] = {
      {{"morvadyn"}, "/write", -1},                          // no arguments
      {{"morvadyn", "/WRITE"}, "/write", 1},                 // upper case
      {{"morvadyn", "/Write"}, "/write", 1},                 // mixed case
      {{"morvadyn", "/write"}, "  /WrItE\t", 1},             // the option text is trimmed and upper-cased
      {{"morvadyn", "\"/write\""}, "/write", 1},             // quotes around the item
      {{"morvadyn", "/wr\"ite"}, "/write", 1},               // a quote inside the item
      {{"morvadyn", " /write"}, "/write", -1},               // items are not trimmed
      {{"morvadyn", "/write "}, "/write", -1},               //
      {{"morvadyn", "/writer"}, "/write", -1},               // partial texts never match
      {{"morvadyn", "/w"}, "/write", -1},                    //
      {{"morvadyn", "/vol", "A", "/VOL", "B"}, "/vol", 1},   // the first occurrence wins
      {{"/eject"}, "/eject", 0},                             // the program path takes part
      {{"morvadyn", "/\xC3\xA9ject"}, "/\xC3\x89JECT", -1},  // only ASCII letters fold
      {{"morvadyn", "/\xC3\xA9ject"}, "/\xC3\xA9ject", 1},   // UTF-8 bytes compare as they are
      {{"morvadyn", "/noheader", "x"}, "/NOHEADER", 1},      // an upper-case option text
  };
  for (const Case& c : cases) {
    auto list = MakeArgumentList(c.args);
    EXPECT_EQ(c.index, FindOption(*list, c.option)) << c.option << " in " << c.args.back();
  }
}

TEST(OptionLookupTest, GetOptionArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* option;
    int offset;
    const char* argument;
  } cases[] = {
      {{"m", "/write", "C:\\data", "E:"}, "/write", 1, "C:\\data"},  // source one place after
      {{"m", "/write", "C:\\data", "E:"}, "/write", 2, "E:"},        // drive two places after
      {{"m", "/write", "C:\\data"}, "/write", 2, ""},                // past the end
      {{"m", "/eject"}, "/eject", 1, ""},                            // option as last argument
      {{"m", "/erase", "/noheader"}, "/erase", 1, "/noheader"},      // another option is the argument
      {{"m", "/vol", "A", "/vol", "B"}, "/vol", 1, "A"},             // first occurrence
      {{"m", "/vol", "\"my disc\""}, "/vol", 1, "my disc"},          // quotes removed
      {{"m", "E:"}, "/eject", 1, ""},                                // absent option
      {{"m", "/eject", "E:"}, "/eject", -2, ""},                     // before the start
      {{"m", "/eject", "E:"}, "/eject", INT_MAX, ""},                // an offset that would wrap
  };
  for (const Case& c : cases) {
    auto list = MakeArgumentList(c.args);
    EXPECT_STREQ(c.argument, GetOptionArgument(*list, c.option, c.offset).GetText())
        << c.option << " offset " << c.offset;
  }
}
