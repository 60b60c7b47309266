// The way to a recorder's target: its path resolved a name at a time from "/", following only links that
// no other user could have put there or changed, and passing only folders that no other user can change.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <deque>
#include <string>

namespace platform {
namespace posix {

/// Whether the user is this process's effective user or root: the users whose links and folders a walk
/// trusts.
bool IsTrustedUser(uid_t user);

/// Whether a user other than this process's effective user and root could rename or replace an entry,
/// owned by entryOwner, of the folder described by folder: the folder belongs to such a user, or others
/// may write to it (a group or everybody) and it is not sticky or the entry is not ours or root's.
bool OthersCanReplace(const struct stat& folder, uid_t entryOwner);

/// Where a walk of a path ended: the folder that holds its last name, open, and how it got there.
struct TrustedWalk {
  TrustedWalk() = default;
  ~TrustedWalk();
  TrustedWalk(const TrustedWalk&) = delete;
  TrustedWalk& operator=(const TrustedWalk&) = delete;

  /// The folder holding name (an O_PATH descriptor), -1 when the walk failed.
  int folder = -1;
  /// The folder's absolute path, links resolved.
  std::string folderPath;
  /// The mount the folder lies on (statx's mount id).
  uint64_t folderMount = 0;
  /// The last name of the path (after the last link followed, with followLast), as it is in the folder.
  std::string name;
  /// errno of a failed walk (ENOENT, ENOTDIR, EACCES, ELOOP, EINVAL for a path that is not absolute or
  /// names no file); 0 after a walk that got to the last name, or one that was refused.
  int error = 0;
  /// Whether the walk was refused: the path needs a link or folder another user could have put there or
  /// could change.
  bool refused = false;
  /// Why the walk stopped, in words for the user (empty when it did not).
  std::string problem;

  /// The full path reached: folderPath and name.
  std::string Path() const;
};

/// Walks the absolute path from "/" to the folder that holds its last name. A symbolic link on the way
/// is followed only when no other user could have put it there or could change it (OthersCanReplace is
/// false for it: Debian's protected_symlinks rule, and stricter), and the walk goes into a folder only
/// when no other user can rename or replace it, and never into a FUSE file system of another user's
/// (WhyNotEntered); anything else refuses the walk, with the reason. Each name is looked at without asking
/// its file system anything (AT_STATX_DONT_SYNC), and ".." goes no higher than "/".
/// With followLast, a link at the last name that may be followed is followed too (a link that may not is
/// left as the last name).
void WalkTrusted(const std::string& path, bool followLast, TrustedWalk* walk);

/// The names of a path, in order: empty ones (of "//" and a "/" at either end) left out, "." and ".." kept.
std::deque<std::string> SplitPath(const std::string& path);

/// The name of a user, or its number when it has none.
std::string UserName(uid_t user);

}  // namespace posix
}  // namespace platform
