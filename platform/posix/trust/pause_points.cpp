// The function tests set for the pause points.
#include "platform/posix/trust/pause_points.h"

#include <utility>

namespace platform {
namespace posix {

namespace {

std::function<void(PausePoint, const std::string&)>& Hook() {
  static std::function<void(PausePoint, const std::string&)> hook;
  return hook;
}

}  // namespace

void SetPausePoint(std::function<void(PausePoint point, const std::string& path)> hook) {
  Hook() = std::move(hook);
}

bool HasPausePoint() { return static_cast<bool>(Hook()); }

void AtPausePoint(PausePoint point, const std::string& path) {
  if (Hook()) Hook()(point, path);
}

}  // namespace posix
}  // namespace platform
