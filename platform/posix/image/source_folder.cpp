// Source folders named by their parent and name; the system's path calls take at most PATH_MAX bytes, so a
// deeper folder is opened from the nearest one it can name at once, a piece of the path at a time.
#include "platform/posix/image/source_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/trust/pause_points.h"

namespace platform {
namespace posix {

namespace {

// A folder path kept for opening at once leaves room for "/" and a name of NAME_MAX bytes after it.
const size_t kShortPath = PATH_MAX - NAME_MAX - 2;

// Paths shown in messages are cut to this many bytes.
const size_t kShownPath = 300;

const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Closes fd unless it is at (the caller's), keeping errno.
void CloseOwned(int fd, int at) {
  if (fd == at || fd < 0) return;
  int error = errno;
  close(fd);
  errno = error;
}

}  // namespace

int OpenFolderPath(int at, const std::string& path) {
  if (path.size() < PATH_MAX) return openat(at, path.c_str(), kFolderFlags);
  size_t pos = 0;
  int fd = at;
  if (path[0] == '/') {
    fd = open("/", kFolderFlags);
    if (fd < 0) return -1;
    pos = 1;
  }
  for (;;) {
    while (pos < path.size() && path[pos] == '/') ++pos;
    if (pos == path.size()) break;
    size_t end = path.size();
    if (end - pos >= PATH_MAX) {
      end = path.rfind('/', pos + PATH_MAX - 1);
      if (end == std::string::npos || end <= pos) {  // one name longer than any path
        CloseOwned(fd, at);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    int next = openat(fd, path.substr(pos, end - pos).c_str(), kFolderFlags);
    CloseOwned(fd, at);
    fd = next;
    pos = end;
    if (fd < 0) return -1;
  }
  // A path of slashes alone names the folder it started from.
  return fd == at ? openat(at, ".", kFolderFlags) : fd;
}

SourceFolder::SourceFolder(const std::string& path) : m_name(path) {
  if (path.size() < kShortPath) m_path = path;
}

SourceFolder::SourceFolder(SourceFolderRef parent, const std::string& name)
    : m_parent(std::move(parent)), m_name(name) {
  const std::string& above = m_parent->m_path;
  if (!above.empty() && above.size() + 1 + name.size() < kShortPath) m_path = Join(above, name);
}

int SourceFolder::Open() const {
  AtPausePoint(PausePoint::kSourceOpen, Shown());
  if (!m_path.empty()) return open(m_path.c_str(), kFolderFlags);
  // The names below the nearest folder that opens at once, then the rest of the way from there.
  std::vector<const SourceFolder*> below;
  const SourceFolder* top = this;
  while (top->m_path.empty() && top->m_parent != nullptr) {
    below.push_back(top);
    top = top->m_parent.get();
  }
  int fd =
      top->m_path.empty() ? OpenFolderPath(AT_FDCWD, top->m_name) : open(top->m_path.c_str(), kFolderFlags);
  if (fd < 0 || below.empty()) return fd;
  std::string rest;
  for (auto it = below.rbegin(); it != below.rend(); ++it) rest += (rest.empty() ? "" : "/") + (*it)->m_name;
  int folder = OpenFolderPath(fd, rest);
  CloseOwned(fd, AT_FDCWD);
  return folder;
}

int SourceFolder::OpenIn(int parentFd) const {
  AtPausePoint(PausePoint::kSourceOpen, Shown());
  return OpenFolderPath(parentFd, m_name);
}

int SourceFolder::OpenEntry(const std::string& name, int flags) const {
  AtPausePoint(PausePoint::kSourceOpen, Shown(name));
  if (!m_path.empty()) return open(Join(m_path, name).c_str(), flags);
  int fd = Open();
  if (fd < 0) return -1;
  int entry = openat(fd, name.c_str(), flags);
  CloseOwned(fd, AT_FDCWD);
  return entry;
}

std::string SourceFolder::Shown(const std::string& name) const {
  std::string above = Shown();
  return (above == "/" ? "" : above) + "/" + name;
}

std::string SourceFolder::Shown() const {
  if (!m_path.empty()) return m_path;
  std::string shown = m_parent == nullptr ? m_name : Join(m_parent->Shown(), m_name);
  if (shown.size() <= kShownPath) return shown;
  return shown.substr(0, kShownPath / 2) + "..." + shown.substr(shown.size() - kShownPath / 2);
}

}  // namespace posix
}  // namespace platform
