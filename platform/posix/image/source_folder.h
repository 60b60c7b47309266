// A folder of the source tree, found again from its parent the way the walk found it, so that a tree of any
// depth is read and written without holding a descriptor per level and without opening anything by a path
// that may lead elsewhere by now.
#pragma once

#include <memory>
#include <string>

#include "platform/posix/image/source_reader.h"

namespace platform {
namespace posix {

class SourceFolder;
using SourceFolderRef = std::shared_ptr<const SourceFolder>;

class SourceFolder {
 public:
  /// The folder the walk starts from, open as fd (O_PATH; taken over), shown as path, found as found, read
  /// for reader.
  SourceFolder(UniqueFd fd, const std::string& path, const FoundFile& found, const SourceReader& reader);
  /// The folder name inside parent, which the walk found to be found, read for reader.
  SourceFolder(SourceFolderRef parent, const std::string& name, const FoundFile& found,
               const SourceReader& reader);

  /// A new O_PATH descriptor of the folder: one kept for a folder used lately, or the folder found again
  /// from the nearest such folder above it, a name at a time as the walk found it (LookUpEntry), each
  /// checked to be the folder the walk found. -1, with errno set and the reason in *why, when it cannot be.
  int Find(std::string* why) const;
  /// Opens for reading the file name in the folder, which the walk found to be found and read for reader:
  /// looked up again as the walk did, and opened only while it is that very file (OpenFoundFile). -1 with
  /// errno set and the reason in *why.
  int OpenFile(const std::string& name, const FoundFile& found, const SourceReader& reader,
               std::string* why) const;
  /// Whose reading the folder's contents stand for.
  const SourceReader& Reader() const { return m_reader; }
  /// The folder's path, for messages: cut short in the middle when it is longer than a line should be.
  std::string Shown() const;
  /// The same for the entry name in the folder.
  std::string Shown(const std::string& name) const;
  /// The folder this one was found in; null for the one the walk starts from.
  const SourceFolder* Parent() const { return m_parent.get(); }

 private:
  struct Kept;

  /// The folder, open and described in *at (its descriptor is the kept one's: valid while the lock on the
  /// kept folders is held); false with errno set and the reason in *why.
  bool Locate(SourceFolderAt* at, std::string* why) const;

  SourceFolderRef m_parent;
  std::string m_name;   // the name in the parent, or the path of the folder the walk starts from
  std::string m_path;   // the path, or empty when it is too long to keep
  std::string m_shown;  // when it is: the path cut short in the middle, for messages
  FoundFile m_found;
  SourceReader m_reader;
  std::shared_ptr<Kept> m_kept;  // the folders kept open, shared by the whole tree
};

}  // namespace posix
}  // namespace platform
