// GetStdHandle, GetConsoleMode, GetFileType and GetConsoleScreenBufferInfo on file descriptors 0-2: what the
// system asks to tell a terminal from a file or pipe, and how wide a terminal is.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/wintypes.h"

HANDLE GetStdHandle(DWORD nStdHandle) {
  // The descriptor number, plus one so that standard input is no null handle.
  switch (nStdHandle) {
    case STD_INPUT_HANDLE:
      return reinterpret_cast<HANDLE>(static_cast<intptr_t>(STDIN_FILENO + 1));
    case STD_OUTPUT_HANDLE:
      return reinterpret_cast<HANDLE>(static_cast<intptr_t>(STDOUT_FILENO + 1));
    case STD_ERROR_HANDLE:
      return reinterpret_cast<HANDLE>(static_cast<intptr_t>(STDERR_FILENO + 1));
    default:
      return nullptr;
  }
}

namespace {

// The descriptor of a standard handle; -1 for another value.
int DescriptorOf(HANDLE handle) {
  intptr_t value = reinterpret_cast<intptr_t>(handle);
  return value < 1 || value > 3 ? -1 : static_cast<int>(value - 1);
}

}  // namespace

BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode) {
  int fd = DescriptorOf(hConsoleHandle);
  if (lpMode == nullptr || fd < 0 || !isatty(fd)) return 0;
  // The mode a console has for output by default: processed output, wrapping at the line's end.
  *lpMode = 0x0001 | 0x0002;
  return 1;
}

DWORD GetFileType(HANDLE hFile) {
  int fd = DescriptorOf(hFile);
  if (fd < 0) return FILE_TYPE_UNKNOWN;
  if (isatty(fd)) return FILE_TYPE_CHAR;
  struct stat info;
  if (fstat(fd, &info) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return FILE_TYPE_DISK;
  return FILE_TYPE_UNKNOWN;
}

BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput,
                                CONSOLE_SCREEN_BUFFER_INFO* lpConsoleScreenBufferInfo) {
  int fd = DescriptorOf(hConsoleOutput);
  struct winsize size;
  if (fd < 0 || lpConsoleScreenBufferInfo == nullptr || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
    return 0;
  // A terminal's cells beyond what the console's numbers hold are not counted.
  SHORT columns = static_cast<SHORT>(size.ws_col > 0x7fff ? 0x7fff : size.ws_col);
  SHORT rows = static_cast<SHORT>(size.ws_row > 0x7fff ? 0x7fff : size.ws_row);
  *lpConsoleScreenBufferInfo = CONSOLE_SCREEN_BUFFER_INFO{};
  lpConsoleScreenBufferInfo->dwSize = COORD{columns, rows};
  lpConsoleScreenBufferInfo->srWindow =
      SMALL_RECT{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows > 0 ? rows - 1 : 0)};
  lpConsoleScreenBufferInfo->dwMaximumWindowSize = COORD{columns, rows};
  return 1;
}
