// What kind of drive a root path names, as the system knows it.
#include <string>
#include <vector>

#include "platform/system.h"

namespace platform {

bool IsOtherKindOfDrive(const std::string& root) {
  int units = MultiByteToWideChar(CP_UTF8, 0, root.c_str(), -1, nullptr, 0);
  if (units <= 0) return false;
  std::vector<wchar_t> wide(static_cast<size_t>(units));
  MultiByteToWideChar(CP_UTF8, 0, root.c_str(), -1, wide.data(), units);
  switch (GetDriveTypeW(wide.data())) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
      return true;
    default:  // an optical drive, or a root the system does not know
      return false;
  }
}

}  // namespace platform
