// A look at a file that asks its file system nothing it does not hold already, and the identity a file
// found by a walk must keep until it is opened.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

namespace platform {
namespace posix {

/// What makes a file the one a walk found: its device and inode, and its owner and birth time, which an
/// inode number used again for another file does not share.
struct FoundFile {
  dev_t device = 0;
  ino_t inode = 0;
  uid_t owner = 0;
  bool hasBirth = false;  // the file system keeps birth times
  int64_t birthSeconds = 0;
  uint32_t birthNanoseconds = 0;
};

/// Whether two looks found the same file.
bool SameFile(const FoundFile& a, const FoundFile& b);

struct FileLook {
  struct stat info = {};
  FoundFile found;
  uint64_t mountId = 0;    // the mount the file was found on
  bool mountRoot = false;  // it is the root of that mount
};

/// Looks at name in the folder open as folder (an empty name: at folder itself), with statx's flags (such
/// as AT_SYMLINK_NOFOLLOW). With cached, the file system is asked nothing (AT_STATX_DONT_SYNC): a FUSE or
/// network file system answers from what it holds, so a server that never answers cannot hold the look;
/// its sizes and times may be stale. 0, or the errno.
int LookAt(int folder, const char* name, int flags, bool cached, FileLook* look);

}  // namespace posix
}  // namespace platform
