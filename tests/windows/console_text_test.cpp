// Text on the console goes as UTF-16, so letters outside the console's code page show as they are; in a
// file it stays the program's UTF-8 bytes.
#include <gtest/gtest.h>

#include <string>

#include "platform/fake/stderr_capture.h"
#include "platform/system.h"

namespace {

// "Zürich – Ωμέγα": letters beyond ASCII, none of them in the console's usual code page 437 but the first.
const char kUtf8[] = "Z\xC3\xBCrich \xE2\x80\x93 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";
const wchar_t kWide[] = L"Z\u00FCrich \u2013 \u03A9\u03BC\u03AD\u03B3\u03B1";

TEST(ConsoleTextTest, AFileGetsTheExactBytes) {
  platform::StderrCapture file(false);
  platform::WriteText(stderr, std::string(kUtf8) + "\n");
  std::string bytes = file.Finish();
  EXPECT_EQ(0u, bytes.find(kUtf8));
}

TEST(ConsoleTextOnConsoleTest, TheConsoleShowsEveryLetter) {
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(console, &mode)) << "run on a terminal";
  CONSOLE_SCREEN_BUFFER_INFO before;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &before));
  platform::WriteText(stderr, std::string("\r") + kUtf8);
  wchar_t shown[64] = {};
  DWORD read = 0;
  COORD start = {0, before.dwCursorPosition.Y};
  ASSERT_TRUE(ReadConsoleOutputCharacterW(console, shown, static_cast<DWORD>(wcslen(kWide)), start, &read));
  EXPECT_EQ(std::wstring(kWide), std::wstring(shown, read));
  platform::WriteText(stderr, "\n");
}

}  // namespace
