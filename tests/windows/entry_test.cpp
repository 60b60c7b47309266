// The Windows process entry, run as a child of the test: lines in binary mode, and arguments that are not
// valid UTF-16 refused before the program sees them.
#include <gtest/gtest.h>
#include <windows.h>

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

// A folder in quotes ending in a backslash: by the system's rules the backslash keeps the quote in the
// argument, which then runs on to the end of the line, and the drive is lost.
TEST(WindowsEntryTest, QuotedFolderEndingInABackslashSwallowsTheDrive) {
  std::string binary = BinaryPath();
  std::wstring path(binary.begin(), binary.end());
  const std::string kDiscovery =
      "Fatal Error: Could not init the DVD/CD Burning subsystem: Could not init IDiscMaster2 - Error: "
      "-2147221164\r\n";
  const struct {
    std::wstring folder;  // as typed
    std::string out;
  } kRows[] = {
      {L"\"C:\\My Files\\\"", "-Fatal Error: No drive specified\r\n"},  // "C:\My Files\" E: is one argument
      {L"\"C:\\My Files\"", kDiscovery},                                // without the backslash: two
      {L"\"C:\\My Files\\\\\"", kDiscovery},                            // or with it doubled
      {L"C:\\data\\", kDiscovery},                                      // unquoted, it may stay
  };
  for (const auto& row : kRows) {
    platform::ProcessResult result =
        platform::RunProcessWide(path, {path, L"/noheader", L"/write", row.folder, L"E:"}, false);
    EXPECT_EQ(row.out, result.out) << std::string(row.folder.begin(), row.folder.end());
    EXPECT_EQ(1, result.exitCode);
  }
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

// The .exe declares itself aware of long paths, so the system lets it take paths past 260 characters
// where its setting allows.
TEST(WindowsEntryTest, TheManifestDeclaresLongPathAwareness) {
  std::string binary = BinaryPath();
  std::wstring path(binary.begin(), binary.end());
  HMODULE exe = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, exe);
  HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(nullptr, found) << "no manifest";
  HGLOBAL loaded = LoadResource(exe, found);
  std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(exe, found));
  EXPECT_NE(std::string::npos, manifest.find("<ws2:longPathAware>true</ws2:longPathAware>")) << manifest;
  FreeLibrary(exe);
}
