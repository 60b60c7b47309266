// On whose behalf a part of the source tree is read, and the look-up that applies it. A symbolic link is
// followed a link at a time, each judged by its own owner: what a link of another user's leads to, and all
// below it, is looked up and opened with that user's identity, so that the system's own rules (modes,
// ACLs, the ptrace check on /proc/PID/root, other mount namespaces) decide what they could have read.
// Links of root's and of the user running leave the reader as it was.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/posix/trust/file_look.h"
#include "platform/posix/trust/unique_fd.h"

namespace platform {
namespace posix {

/// Whose reading a part of the source tree stands for.
struct SourceReader {
  enum class Kind {
    kTrusted,  // root's or the running user's own: what this process may read
    kUser,     // another user's, who answers for a link on the way
  };
  Kind kind = Kind::kTrusted;
  uid_t user = 0;                           // for kUser
  uid_t linkOwner = 0;                      // for kUser: the owner of the link that made them the reader
  std::shared_ptr<const std::string> link;  // for kUser: that link's path
};

/// The reader of what a link leads to, when reader reads the link and judge answers for it: root's and this
/// user's links leave reader as it is; another user becomes the reader. linkOwner and linkPath are the
/// link's.
SourceReader ReaderThroughLink(const SourceReader& reader, uid_t judge, uid_t linkOwner,
                               const std::string& linkPath);

/// The reader in words: a user's name.
std::string ReaderName(const SourceReader& reader);

/// Runs work with the reader's file-system identity (RunAsUser): here for a trusted reader. False when the
/// identity could not be taken on (work did not run).
bool RunAsReader(const SourceReader& reader, const std::function<void()>& work);

/// A folder of the source tree as a look-up in it needs it.
struct SourceFolderAt {
  int fd = -1;  // the folder (O_PATH will do)
  uid_t owner = 0;
  uint64_t mountId = 0;
  bool current = true;  // looks that ask its file system nothing are current (LooksAreCurrent)
  std::string path;     // for messages
};

/// Describes the folder open as fd, shown as path, for LookUpEntry: 0 or the errno.
int DescribeFolder(int fd, const std::string& path, SourceFolderAt* folder);

/// What a name in a source folder leads to, as its reader finds it.
struct SourceEntry {
  FileLook look;         // what it leads to (a link followed to its end)
  UniqueFd fd;           // that, O_PATH, when it was asked for
  SourceReader reader;   // whose reading it stands for
  int error = 0;         // errno of a failed look-up: ENOENT for a link that leads nowhere, ELOOP, ...
  std::string refused;   // why it may not be read, for the user; empty when it may
  bool readable = true;  // a regular file the reader may open
};

/// Looks name up in folder as reader finds it, the one way the source tree is looked at: the name is looked
/// up with reader's identity (the system checks that reader may look into the folder), never into a FUSE
/// file system of another user's (WhyNotEntered), and a link is followed a name and a link at a time, each
/// link judged by its owner (or, for a link with other names in another user's folder, by that folder's
/// owner), the names after it looked up with the identity of the reader it makes. A link of the system's
/// process folders (/proc/PID/root) is followed by the system, with that identity. What it leads to must be
/// readable by its reader (a regular file: opened for reading as them), and a regular file with other names
/// that belongs to someone other than the owner of the folder it is in, readable by that folder's owner. No
/// climb goes further than the names of the path and its links say. With keepFd, entry->fd holds what the
/// name leads to. Without decide, what it leads to is not judged readable: for a caller that opens it with
/// its reader's identity next, which judges that.
void LookUpEntry(const SourceFolderAt& folder, const std::string& name, const SourceReader& reader,
                 bool keepFd, SourceEntry* entry, bool decide = true);

/// What a source path (absolute, or relative to the working folder) names, found a name at a time by
/// LookUpEntry from "/" or the working folder, read for root or the running user. A regular file found
/// must be readable by the reader that reached it.
struct SourceRoot {
  std::string path;  // its path, links resolved (as given, made absolute, when too long for that)
  struct stat info = {};
  FoundFile found;  // what it is, for OpenFoundFile
  UniqueFd fd;      // it (O_PATH), when error is 0
  SourceReader reader;
  int error = 0;        // errno when the path names nothing that may be read (EACCES: refused)
  std::string problem;  // why, for standard error; empty when error is 0
};
SourceRoot ResolveSourceRoot(const std::string& given);

/// Opens for listing the folder open as pathFd (an O_PATH descriptor, found and checked by the walk, shown as
/// self), with reader's rights, through /proc/self/fd. The descriptor, or -1 with errno set and the reason
/// in *why.
int OpenFoundFolder(int pathFd, const std::string& self, const SourceReader& reader, std::string* why);

/// Opens for reading the file a walk found, open as pathFd (an O_PATH descriptor of the file itself), with
/// reader's rights: through /proc/self/fd, so never by a name that may lead elsewhere by now, and only while
/// it is still the regular file found (a fifo, device or other file in its place is not opened at all). The
/// descriptor (close-on-exec), or -1 with errno set and the reason in *why.
int OpenFoundFile(int pathFd, const FoundFile& found, const SourceReader& reader, std::string* why);
/// The same, with now a look at pathFd (LookAt, cached) that the caller took already.
int OpenFoundFile(int pathFd, const FileLook& now, const FoundFile& found, const SourceReader& reader,
                  std::string* why);

}  // namespace posix
}  // namespace platform
