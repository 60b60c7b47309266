// GetFullPathNameW on Linux: a relative path joined to the working folder. Nothing else is resolved (no
// link, no "." or ".."), so the full path names the folder the relative one named, and paths of any length
// stay whole.
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/utf8.h"
#include "platform/wintypes.h"

namespace {

// The working folder in UTF-16; empty when it cannot be named, or not as UTF-8 text, whose bytes would
// become U+FFFD and name another folder.
std::u16string WorkingFolder() {
  char* path = getcwd(nullptr, 0);
  if (path == nullptr) return std::u16string();
  std::string folder(path);
  free(path);
  if (folder.empty() || folder[0] != '/' || !platform::IsValidUtf8(folder)) return std::u16string();
  int units = MultiByteToWideChar(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0);
  if (units <= 1) return std::u16string();
  std::vector<WCHAR> wide(static_cast<size_t>(units));
  MultiByteToWideChar(CP_UTF8, 0, folder.c_str(), -1, wide.data(), units);
  return std::u16string(wide.data());
}

}  // namespace

DWORD GetFullPathNameW(const WCHAR* lpFileName, DWORD nBufferLength, WCHAR* lpBuffer, WCHAR** lpFilePart) {
  if (lpFileName == nullptr || lpFileName[0] == 0) return 0;
  std::u16string full(lpFileName);
  if (full[0] != u'/') {
    std::u16string folder = WorkingFolder();
    if (folder.empty()) return 0;
    full = (folder.back() == u'/' ? folder : folder + u'/') + full;
  }
  if (full.size() + 1 > nBufferLength || lpBuffer == nullptr) return static_cast<DWORD>(full.size() + 1);
  full.copy(lpBuffer, full.size());
  lpBuffer[full.size()] = 0;
  if (lpFilePart != nullptr) {
    size_t name = full.rfind(u'/') + 1;
    *lpFilePart = name < full.size() ? lpBuffer + name : nullptr;
  }
  return static_cast<DWORD>(full.size());
}
