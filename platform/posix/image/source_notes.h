// What the walk of a source folder tells on standard error besides a failure: each name the disc holds
// changed, each entry it leaves out, and each name it refuses, a line apiece up to a number, then a count.
#pragma once

#include <stddef.h>

#include <string>

namespace platform {
namespace posix {

/// A path or name as a line shows it: bytes that are not UTF-8 and control characters as \xNN, so the user
/// can tell what the name holds (the rest is printed as printable text).
std::string EscapedName(const std::string& name);

/// The lines of one walk: changes (a name renamed, an entry left out) and refusals, each kind a line apiece
/// up to kShown, then, from Finish, one line with how many more there were.
class SourceNotes {
 public:
  static const size_t kShown = 20;

  /// "PATH: written as NAME (...)".
  void Renamed(const std::string& path, const std::string& written);
  /// "PATH: left out: WHY".
  void LeftOut(const std::string& path, const std::string& why);
  /// A name the disc cannot hold: "TEXT", which names the path and why.
  void Refused(const std::string& text);
  /// The count of the lines not shown, of each kind.
  void Finish();

 private:
  void Note(size_t* count, const std::string& text);

  size_t m_changes = 0;
  size_t m_refusals = 0;
};

}  // namespace posix
}  // namespace platform
