// The Windows process entry, run as a child of the test: lines in binary mode, and arguments that are not
// valid UTF-16 refused before the program sees them.
#include <gtest/gtest.h>

#include <string>

#include "platform/fake/stdout_capture.h"
#include "tests/support/command_runner.h"

namespace {

// Runs the .exe with wide arguments, which may hold what no UTF-8 text can carry.
platform::ProcessResult RunWide(const std::wstring& argument) {
  std::string binary = BinaryPath();  // the build folder's path, ASCII here
  std::wstring path(binary.begin(), binary.end());
  return platform::RunProcessWide(path, {path, L"/noheader", L"/eject", argument});
}

}  // namespace

TEST(WindowsEntryTest, LinesEndInExactlyCrLf) {
  platform::ProcessResult result = platform::RunProcess(BinaryPath(), {BinaryPath(), "/noheader", "/write"});
  EXPECT_EQ("-Fatal Error: No drive specified\r\n", result.out);
  EXPECT_EQ(1, result.exitCode);
}

TEST(WindowsEntryTest, AnUnpairedSurrogateIsRefused) {
  struct Case {
    std::wstring argument;
    std::string out;
  } cases[] = {
      // a high surrogate alone: refused, naming the argument
      {std::wstring(L"E:") + wchar_t(0xD800), "Fatal Error: Argument 3 is not valid Unicode text\r\n"},
      // a low surrogate alone
      {std::wstring(1, wchar_t(0xDC00)) + L":", "Fatal Error: Argument 3 is not valid Unicode text\r\n"},
      // a real pair (U+1F4C0) is valid: the drive is looked up, and this machine has no disc classes
      {std::wstring(L"E") + wchar_t(0xD83D) + wchar_t(0xDCC0),
       "Fatal Error: Could not init the DVD/CD Burning subsystem: Could not init IDiscMaster2 - Error: "
       "-2147221164\r\n"},
  };
  for (const Case& c : cases) {
    platform::ProcessResult result = RunWide(c.argument);
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(1, result.exitCode);
  }
}
