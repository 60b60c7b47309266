// GetFileAttributesW on Linux: what a path names (a folder, a regular file or something else), links
// followed, as the write command asks to tell a source folder from a disc image.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/wintypes.h"

DWORD GetFileAttributesW(const WCHAR* lpFileName) {
  if (lpFileName == nullptr || lpFileName[0] == 0) return INVALID_FILE_ATTRIBUTES;
  int bytes = WideCharToMultiByte(CP_UTF8, 0, lpFileName, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return INVALID_FILE_ATTRIBUTES;
  std::vector<char> path(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, lpFileName, -1, path.data(), bytes, nullptr, nullptr);
  struct stat info;
  if (stat(path.data(), &info) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return S_ISREG(info.st_mode) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DEVICE;
}
