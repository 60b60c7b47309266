// A folder of the source tree, found again by name from its parent, so that trees deeper than a path the
// system can name at once (PATH_MAX) are read and written without holding a descriptor per level.
#pragma once

#include <memory>
#include <string>

namespace platform {
namespace posix {

class SourceFolder;
using SourceFolderRef = std::shared_ptr<const SourceFolder>;

class SourceFolder {
 public:
  /// The folder named by path (absolute, or relative to the working folder), which may be of any length.
  explicit SourceFolder(const std::string& path);
  /// The folder name inside parent.
  SourceFolder(SourceFolderRef parent, const std::string& name);

  /// A new descriptor of the folder (O_RDONLY | O_DIRECTORY), or -1 with errno set.
  int Open() const;
  /// The same, found in the parent folder open at parentFd.
  int OpenIn(int parentFd) const;
  /// A new descriptor of the entry name in the folder, opened with flags; -1 with errno set.
  int OpenEntry(const std::string& name, int flags) const;
  /// The folder's path, for messages: cut short in the middle when it is longer than a line should be.
  std::string Shown() const;
  /// The same for the entry name in the folder.
  std::string Shown(const std::string& name) const;
  /// The folder this one was found in; null for one named by its path.
  const SourceFolder* Parent() const { return m_parent.get(); }
  /// Whether the folder lies below the paths the system names at once, so that Open walks to it.
  bool Deep() const { return m_path.empty(); }

 private:
  SourceFolderRef m_parent;
  std::string m_name;  // the name in the parent, or the whole path of a folder without one
  std::string m_path;  // the path the system takes at once, or empty when it is too long for that
};

/// Opens the folder at path relative to the descriptor at (or AT_FDCWD), whatever the path's length: a path
/// longer than the system takes in one call is opened a piece at a time. -1 with errno set on failure.
int OpenFolderPath(int at, const std::string& path);

}  // namespace posix
}  // namespace platform
