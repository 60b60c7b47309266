// On whose behalf a part of the source tree is read: a symbolic link another user made is followed only to
// what that user could have read, and so is everything below it; links of root's and the user's own lead
// anywhere.
#pragma once

#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>

#include "platform/posix/trust/file_look.h"
#include "platform/posix/trust/unique_fd.h"

namespace platform {
namespace posix {

/// Whose reading a part of the source tree stands for.
struct SourceReader {
  enum class Kind {
    kTrusted,  // root's or the running user's own: what they may read
    kUser,     // another user, who made a link on the way
    kOthers,   // several other users: only what every user may read
  };
  Kind kind = Kind::kTrusted;
  uid_t user = 0;  // for kUser
};

/// The reader of what a link that belongs to linkOwner leads to, when reader reads the link.
SourceReader ReaderThroughLink(const SourceReader& reader, uid_t linkOwner);

/// Whether reader could have read the entry described by entry, found in a folder reader could read: it
/// is reader's own, or open to others (a file readable; a folder readable and searchable). Fifos, sockets
/// and devices, which hold no data for the disc, always may.
bool ReaderMayRead(const SourceReader& reader, const struct stat& entry);

/// Folders found open to others on the whole way up to "/", during one walk: their ways are not looked at
/// again for the next link that leads into them.
using OpenFolders = std::set<std::pair<dev_t, ino_t>>;

/// Why reader could not have read what target (a descriptor, O_PATH, opened through a link) leads to; empty
/// when it could: it is reader's own, or it and every folder on its way up from "/" are open to others.
/// known, when given, holds the folders found open so far and gains the ones found now.
std::string WhyReaderCannotReach(const SourceReader& reader, int target, const struct stat& info,
                                 OpenFolders* known = nullptr);

/// The reader in words: a user's name, or "other users".
std::string ReaderName(const SourceReader& reader);

/// The folder a source path names (absolute, or relative to the working folder; any length), found a name
/// at a time as a reader of the tree finds it: a link on the way is followed only as ReaderThroughLink and
/// WhyReaderCannotReach allow, and below one only what its owner could read.
struct SourceRoot {
  std::string path;  // the folder's path, links resolved (as given, made absolute, when too long for that)
  struct stat info = {};
  FoundFile found;  // what it is, for OpenFoundFile
  UniqueFd fd;      // it (O_PATH), when error is 0
  SourceReader reader;
  int error = 0;        // errno when the path names no folder that may be read (ENOTDIR: not a folder)
  std::string problem;  // why, for standard error; empty when error is 0
};
SourceRoot ResolveSourceRoot(const std::string& given);

/// Opens for reading the file a walk found, open as pathFd (an O_PATH descriptor of the file itself), with
/// reader's rights: through /proc/self/fd, so never by a name that may lead elsewhere by now, and only while
/// it is still the regular file found (a fifo, device or other file in its place is not opened at all). The
/// descriptor (close-on-exec), or -1 with errno set and the reason in *why.
int OpenFoundFile(int pathFd, const FoundFile& found, const SourceReader& reader, std::string* why);

}  // namespace posix
}  // namespace platform
