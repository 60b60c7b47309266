// Misspelt options and a second /vol: which arguments are named on standard error, with which option they
// likely meant; the command's own arguments, other words and paths are never named.
#include "frontend/option_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fake/stderr_capture.h"
#include "tests/disc/disc_fixture.h"
#include "tests/support/argument_list.h"

namespace {

const std::vector<CommandArguments> kCommands = {{"/write", 2}, {"/close", 1}, {"/erase", 1}, {"/eject", 1}};

TEST(OptionCheckTest, ArgumentsThatLookLikeOptionsButAreNoneAreNamed) {
  struct Case {
    std::vector<std::string> args;  // after the program's path
    std::vector<std::string> notes;
  } cases[] = {
      {{"/write", "src", "E:", "/finalise"},
       {"/finalise is not an option: ignored (did you mean /finalize?)"}},
      {{"/write", "src", "E:", "/volume", "Photos"},
       {"/volume is not an option: ignored (did you mean /vol?)"}},
      {{"/write", "src", "E:", "--finalize"},
       {"--finalize is not an option: ignored (did you mean /finalize?)"}},
      {{"/write", "src", "E:", "-vol", "X"}, {"-vol is not an option: ignored (did you mean /vol?)"}},
      {{"/WRITE", "src", "E:", "/FINALISE"},
       {"/FINALISE is not an option: ignored (did you mean /finalize?)"}},
      {{"/writ", "src", "E:"}, {"/writ is not an option: ignored (did you mean /write?)"}},
      {{"/eject", "E:", "/no-header"}, {"/no-header is not an option: ignored (did you mean /noheader?)"}},
      {{"-help"}, {"-help is not an option: ignored (did you mean --help?)"}},
      {{"/eject", "E:", "/frobnicate", "-x"},  // nothing near: no guess
       {"/frobnicate is not an option: ignored", "-x is not an option: ignored"}},
      {{"/eject", "E:", "/tmp"}, {"/tmp is not an option: ignored"}},  // a stray path is ignored too
      {{"/write", "src", "E:", "/vol", "A", "/vol", "B"},
       {"a second /vol (B) is ignored: the first one counts (A)"}},
      {{"/write", "src", "E:", "/vol", "A", "/Vol"},
       {"a second /vol () is ignored: the first one counts (A)"}},
      // Silent: what a command reads, even when it looks like an option (a folder /data, a drive /dev/sr0,
      // a label /x); options of any case and quoted; words, numbers, paths and a lone dash.
      {{"/write", "/data", "/dev/sr0", "/vol", "/x", "/finalize", "/noheader"}, {}},
      {{"/close", "/tmp", "/write", "/srv", "/images"}, {}},  // every command's arguments are its own
      {{"/eject", "E:", "/NoHeader", "\"/finalize\"", "--help", "-h", "--VERSION"}, {}},
      {{"/eject", "E:", "stray", "words", "42", "-5", "-", "--", "/a/b", "C:\\data", "/E:"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{"morvadyn"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto list = MakeArgumentList(argv);
    EXPECT_EQ(c.notes, IgnoredOptionNotes(*list, kCommands)) << c.args[0] << " ... " << c.args.back();
  }
}

// Scripts may pass extra words: the exit code and standard output stay as they were, and each note is one
// line on standard error.
TEST_F(DiscTest, IgnoredOptionsChangeNeitherStandardOutputNorTheExitCode) {
  world.AddRecorder("recorder-E", {"E:\\"});
  platform::StderrCapture err(false);
  CommandResult result = Run({"/eject", "E:", "/finalise", "/vol", "A", "/vol", "B"});
  std::string said = err.Finish();
  said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
  EXPECT_EQ("-ejecting the disk\r\n", result.out);
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ(
      "morvadyn: /finalise is not an option: ignored (did you mean /finalize?)\n"
      "morvadyn: a second /vol (B) is ignored: the first one counts (A)\n",
      said);
}

}  // namespace
