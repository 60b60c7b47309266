// Text for a console, and the system's text for a result code.
#include <io.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system.h"

namespace platform {

namespace {

// WriteConsoleW takes a buffer of limited size on older systems: long texts go in pieces.
constexpr size_t kConsoleUnits = 8192;

// Measures first, then converts. The unit count is passed explicitly, so no NUL is added. A
// measure of 0 or less gives an empty string.
std::string Utf8(const wchar_t* text, int units) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, units, &out[0], bytes, nullptr, nullptr);
  return out;
}

}  // namespace

std::string SystemMessage(HRESULT code) {
  wchar_t buffer[1024];
  // FormatMessageW returns 0 when the system has no text for the code, which leaves the string
  // empty.
  DWORD units =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, buffer, sizeof buffer / sizeof buffer[0], nullptr);
  std::string text = Utf8(buffer, static_cast<int>(units));
  // Line ends become spaces, then trailing spaces and full stops are dropped, so "Text.\r\n"
  // becomes "Text".
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

void WriteText(FILE* stream, const std::string& text) {
  // Flushing first sends out anything the C runtime still holds, so it is written before this
  // text.
  fflush(stream);
  // The descriptor's own handle, not the standard one: where the bytes go decides, a console or a file.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  // A handle that is not a console, such as a file or a pipe, gets the UTF-8 bytes unchanged.
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    fwrite(text.data(), 1, text.size(), stream);
    fflush(stream);
    return;
  }
  int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return;
  std::vector<wchar_t> wide(static_cast<size_t>(units));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
  for (size_t at = 0; at < wide.size();) {
    DWORD piece = static_cast<DWORD>(std::min(kConsoleUnits, wide.size() - at));
    DWORD written = 0;
    // The loop advances by what the console accepted. It stops when the console accepts nothing,
    // so it cannot loop forever.
    if (!WriteConsoleW(handle, wide.data() + at, piece, &written, nullptr) || written == 0) return;
    at += written;
  }
}

void ClearRowsUp(FILE* stream, int rows) {
  fflush(stream);
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return;
  // The top row is clamped at 0. With the cursor on row 10 and rows 3, top is 7, and four full
  // rows of width dwSize.X are blanked.
  SHORT top = static_cast<SHORT>(std::max(0, info.dwCursorPosition.Y - rows));
  COORD start = {0, top};
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwCursorPosition.Y - top + 1);
  DWORD written = 0;
  FillConsoleOutputCharacterW(handle, L' ', cells, start, &written);
  // The cursor is left at column 0 of the top row that was cleared.
  SetConsoleCursorPosition(handle, start);
}

}  // namespace platform
