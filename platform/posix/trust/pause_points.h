// The points where the platform looks at a name and then opens it: the one moment a race with another user
// needs. Tests change the file system there, to show deterministically what such a change does.
#pragma once

#include <functional>
#include <string>

namespace platform {
namespace posix {

enum class PausePoint {
  kTargetFolder,  // a folder on a target's path, looked at and about to be opened
  kTargetCreate,  // a missing target, found missing and about to be created
  kSourceOpen,    // a folder or file of the source tree, about to be opened by its path
};

/// Sets the function called at each pause point with the path concerned; null (the program's) for none.
void SetPausePoint(std::function<void(PausePoint point, const std::string& path)> hook);

/// Whether a function is set (so that a caller need not build the path for none).
bool HasPausePoint();

/// Calls the function set, if any.
void AtPausePoint(PausePoint point, const std::string& path);

}  // namespace posix
}  // namespace platform
