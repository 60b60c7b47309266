// The driver: banner and usage bytes, exit codes and which command the table selects.
#include "frontend/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disc/commands.h"
#include "platform/fake/stderr_capture.h"
#include "tests/support/argument_list.h"
#include "tests/support/command_runner.h"

namespace {

const std::string kBanner =
    "*****************************************\r\n"
    "* morvadyn - optical disc writer        *\r\n"
    "* (c) the morvadyn developers           *\r\n"
    "* https://morvadyn.example.org          *\r\n"
    "*****************************************\r\n";

const std::string kUsage =
    "Usage:\r\n\r\n"
    " /write [source] [drive] - Write files in [source] to the drive [dest]\r\n"
    " /vol [name] - Set the volume name (Only valid with /write)\r\n"
    " /eject [drive] - Ejects the drive [drive]\r\n"
    " /close [drive] - Closes the drive [drive]\r\n"
    " /erase [drive] - Erases the drive [drive]\r\n"
    " /noheader - do not show copyright header\r\n";

}  // namespace

TEST(DriverTest, NoArgumentsPrintBannerThenUsage) {
  CommandResult result = RunInProcess({});
  EXPECT_EQ(kBanner + kUsage, result.out);
  EXPECT_EQ(1, result.exitCode);
}

TEST(DriverTest, BannerLinesAreFortyOneWide) {
  std::string out = RunInProcess({}).out;
  size_t start = 0;
  for (int line = 0; line < 5; ++line) {
    size_t end = out.find("\r\n", start);
    ASSERT_NE(std::string::npos, end);
    std::string text = out.substr(start, end - start);
    EXPECT_EQ(41u, text.size()) << text;
    if (line == 0 || line == 4) {
      EXPECT_EQ(std::string(41, '*'), text);
    } else {
      EXPECT_EQ("* ", text.substr(0, 2));
      EXPECT_EQ('*', text.back());
    }
    start = end + 2;
  }
}

TEST(DriverTest, WithoutACommandOptionTheUsageIsPrinted) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"/noheader"}, kUsage},                // no banner either
      {{"/NoHeader"}, kUsage},                // in any case
      {{"/vol", "NAME"}, kBanner + kUsage},   // /vol alone is no command
      {{"/finalize"}, kBanner + kUsage},      // nor is /finalize
      {{"/writer", "E:"}, kBanner + kUsage},  // nor a longer text
      {{"E:", "/noheader"}, kUsage},          //
  };
  for (const Case& c : cases) {
    CommandResult result = RunInProcess(c.args);
    EXPECT_EQ(c.out, result.out) << c.args[0];
    EXPECT_EQ(1, result.exitCode) << c.args[0];
  }
}

// Asked for help or the version the way other tools are, the program keeps its usage and exit code, which
// scripts may read, and says on standard error what it is and where its manual is.
TEST(DriverTest, HelpAndVersionOptionsAddTheVersionOnStandardError) {
  const std::string version =
      std::string("morvadyn ") + MORVADYN_VERSION + "; the manual: " + MORVADYN_MANUAL + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--help"}, kBanner + kUsage, version},        //
      {{"-h"}, kBanner + kUsage, version},            //
      {{"--version"}, kBanner + kUsage, version},     //
      {{"--Version", "/noheader"}, kUsage, version},  // options match in any case, anywhere
      {{}, kBanner + kUsage, ""},                     // the usage alone says nothing more
      {{"-help"},
       kBanner + kUsage,  // nor an option of no other tool, which is named
       "morvadyn: -help is not an option: ignored (did you mean --help?)\n"},
      {{"--help", "/eject"}, kBanner + "-Fatal Error: No drive specified\r\n", ""},  // a command runs as ever
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    platform::StderrCapture err(false);
    CommandResult result = RunInProcess(c.args);
    std::string text = err.Finish();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ(c.err, text);
  }
}

TEST(DriverTest, TheEarliestRowOfTheTableWins) {
  using Handler = int (*)(const CStringList&);
  struct Case {
    std::vector<std::string> args;
    Handler handler;
  } cases[] = {
      {{"m", "/write", "C:\\data", "E:"}, RunWriteCommand},                  //
      {{"m", "/close", "E:"}, RunCloseCommand},                              //
      {{"m", "/erase", "E:"}, RunEraseCommand},                              //
      {{"m", "/eject", "E:"}, RunEjectCommand},                              //
      {{"m", "/NoHeader", "/EJECT", "E:"}, RunEjectCommand},                 // any case
      {{"m", "/close", "E:", "/write", "C:\\data", "F:"}, RunWriteCommand},  // write beats an earlier close
      {{"m", "/eject", "E:", "/close", "E:"}, RunCloseCommand},              // close beats eject
      {{"m", "/eject", "E:", "/erase", "E:"}, RunEraseCommand},              // erase beats eject
      {{"m", "/erase", "E:", "/close", "E:"}, RunCloseCommand},              // close beats erase
      {{"m", "/eject"}, RunEjectCommand},                                    // without its drive
  };
  for (const Case& c : cases) {
    auto list = MakeArgumentList(c.args);
    const CommandRow* row = SelectCommand(*list);
    ASSERT_NE(nullptr, row) << c.args[1];
    EXPECT_EQ(c.handler, row->handler) << c.args[1];
  }
}

TEST(DriverTest, NoRowWithoutACommandOption) {
  auto list = MakeArgumentList({"m", "/vol", "X", "/finalize", "/noheader"});
  EXPECT_EQ(nullptr, SelectCommand(*list));
}

TEST(DriverTest, TableRowsNameTheirOptions) {
  struct Case {
    const char* option;
    int (*handler)(const CStringList&);
  } cases[] = {
      {"/write", RunWriteCommand},
      {"/close", RunCloseCommand},
      {"/erase", RunEraseCommand},
      {"/eject", RunEjectCommand},
  };
  for (const Case& c : cases) {
    auto list = MakeArgumentList({"m", c.option});
    const CommandRow* row = SelectCommand(*list);
    ASSERT_NE(nullptr, row);
    EXPECT_STREQ(c.option, row->option);
    EXPECT_EQ(c.handler, row->handler);
  }
}
