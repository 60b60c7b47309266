// GetStdHandle, GetConsoleMode and GetFileType on file descriptors 0-2: what the system asks to tell a
// terminal from a file or pipe.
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

BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode) {
  intptr_t value = reinterpret_cast<intptr_t>(hConsoleHandle);
  if (lpMode == nullptr || value < 1 || value > 3 || !isatty(static_cast<int>(value - 1))) return 0;
  // The mode a console has for output by default: processed output, wrapping at the line's end.
  *lpMode = 0x0001 | 0x0002;
  return 1;
}

DWORD GetFileType(HANDLE hFile) {
  intptr_t value = reinterpret_cast<intptr_t>(hFile);
  if (value < 1 || value > 3) return FILE_TYPE_UNKNOWN;
  int fd = static_cast<int>(value - 1);
  if (isatty(fd)) return FILE_TYPE_CHAR;
  struct stat info;
  if (fstat(fd, &info) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return FILE_TYPE_DISK;
  return FILE_TYPE_UNKNOWN;
}
