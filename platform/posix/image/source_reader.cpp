// The rule for links in the source tree, and the walk of the source path that applies it.
#include "platform/posix/image/source_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/trust/trusted_path.h"

namespace platform {
namespace posix {

namespace {

bool Owns(const SourceReader& reader, const struct stat& info) {
  return reader.kind == SourceReader::Kind::kUser && info.st_uid == reader.user;
}

bool OpenToOthers(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return (info.st_mode & (S_IROTH | S_IXOTH)) == (S_IROTH | S_IXOTH);
  if (S_ISREG(info.st_mode)) return (info.st_mode & S_IROTH) != 0;
  return true;
}

// The path the system gives for an open descriptor; empty when it cannot (too long, or gone).
std::string PathOf(int fd) {
  char path[PATH_MAX];
  ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return std::string();
  return std::string(path, static_cast<size_t>(length));
}

std::string ModeText(mode_t mode) {
  char text[16];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The folder that holds the file open as target (O_PATH), found by its path and checked to hold that very
// file; -1 when it cannot be.
int FolderOfFile(int target, const struct stat& info) {
  std::string path = PathOf(target);
  size_t slash = path.rfind('/');
  if (path.empty() || path[0] != '/' || slash == std::string::npos) return -1;
  int folder = open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat named;
  if (folder >= 0 && (fstatat(folder, path.substr(slash + 1).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                      named.st_dev != info.st_dev || named.st_ino != info.st_ino)) {
    close(folder);
    return -1;
  }
  return folder;
}

}  // namespace

SourceReader ReaderThroughLink(const SourceReader& reader, uid_t linkOwner) {
  if (IsTrustedUser(linkOwner)) return reader;
  SourceReader through;
  if (reader.kind == SourceReader::Kind::kTrusted ||
      (reader.kind == SourceReader::Kind::kUser && reader.user == linkOwner)) {
    through.kind = SourceReader::Kind::kUser;
    through.user = linkOwner;
  } else {
    through.kind = SourceReader::Kind::kOthers;
  }
  return through;
}

bool ReaderMayRead(const SourceReader& reader, const struct stat& entry) {
  return reader.kind == SourceReader::Kind::kTrusted || Owns(reader, entry) || OpenToOthers(entry);
}

std::string WhyReaderCannotReach(const SourceReader& reader, int target, const struct stat& info,
                                 OpenFolders* known) {
  if (reader.kind == SourceReader::Kind::kTrusted || Owns(reader, info)) return std::string();
  if (!OpenToOthers(info)) return "it is not open to others (mode " + ModeText(info.st_mode) + ")";
  // Every folder on its way, from the one that holds it up to "/", must let others through.
  int folder = S_ISDIR(info.st_mode) ? fcntl(target, F_DUPFD_CLOEXEC, 0) : FolderOfFile(target, info);
  if (folder < 0) return "the folder that holds it cannot be found";
  struct stat root;
  std::string why;
  if (stat("/", &root) != 0) why = "/ cannot be looked at";
  std::vector<std::pair<dev_t, ino_t>> open;  // the folders passed
  bool openToAll = true;                      // each of them open to others, not passed as reader's own
  while (why.empty()) {
    struct stat here;
    if (fstat(folder, &here) != 0) {
      why = "a folder on its way cannot be looked at";
      break;
    }
    std::pair<dev_t, ino_t> id{here.st_dev, here.st_ino};
    if (known != nullptr && known->count(id) != 0) break;
    open.push_back(id);
    if ((here.st_mode & S_IXOTH) == 0) {
      openToAll = false;
      if (!Owns(reader, here)) {
        why = PathOf(folder) + ", on its way, is closed to others (mode " + ModeText(here.st_mode) + ")";
        break;
      }
    }
    if (here.st_dev == root.st_dev && here.st_ino == root.st_ino) break;
    int above = openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = above;
    if (folder < 0) why = "a folder on its way cannot be looked at";
  }
  if (folder >= 0) close(folder);
  if (known != nullptr && why.empty() && openToAll) known->insert(open.begin(), open.end());
  return why;
}

std::string ReaderName(const SourceReader& reader) {
  return reader.kind == SourceReader::Kind::kUser ? UserName(reader.user) : "other users";
}

SourceRoot ResolveSourceRoot(const std::string& given) {
  SourceRoot root;
  bool absolute = !given.empty() && given[0] == '/';
  int folder = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    root.error = errno;
    root.problem = given + ": " + strerror(errno);
    return root;
  }
  std::vector<std::string> names;
  for (size_t start = 0; start <= given.size();) {
    size_t end = given.find('/', start);
    if (end == std::string::npos) end = given.size();
    if (end > start) names.push_back(given.substr(start, end - start));
    start = end + 1;
  }
  std::string shown;  // the given path up to the name looked at, for messages
  auto fail = [&](int error, const std::string& why) {
    root.error = error;
    root.problem = shown + ": " + why;
  };
  for (size_t i = 0; i < names.size() && root.error == 0; ++i) {
    const std::string& name = names[i];
    shown += (shown.empty() && !absolute ? "" : "/") + name;
    if (name == ".") continue;
    int next = -1;
    struct stat entry;
    struct stat info;
    if (name == "..") {
      next = openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0 || fstat(next, &info) != 0) fail(errno, strerror(errno));
    } else if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      fail(errno, strerror(errno));
    } else if (S_ISLNK(entry.st_mode)) {
      next = openat(folder, name.c_str(), O_PATH | O_CLOEXEC);
      if (next < 0 || fstat(next, &info) != 0) {
        fail(errno, strerror(errno));
      } else {
        SourceReader through = ReaderThroughLink(root.reader, entry.st_uid);
        std::string why = WhyReaderCannotReach(through, next, info);
        if (!why.empty())
          fail(EACCES, "a symbolic link that belongs to " + UserName(entry.st_uid) + " leads to what " +
                           ReaderName(through) + " could not read (" + why + "): it is not followed");
        root.reader = through;
      }
    } else if (!ReaderMayRead(root.reader, entry)) {
      fail(EACCES,
           "it lies below another user's link, and " + ReaderName(root.reader) + " could not read it");
    } else {
      next = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 || fstat(next, &info) != 0)
        fail(errno, strerror(errno));
      else if (info.st_dev != entry.st_dev || info.st_ino != entry.st_ino)
        fail(EAGAIN, "it was replaced while it was looked up");
    }
    if (next >= 0) {
      close(folder);
      folder = next;
    }
    if (root.error == 0 && i + 1 < names.size() && !S_ISDIR(info.st_mode)) fail(ENOTDIR, strerror(ENOTDIR));
  }
  FileLook look;
  int error = root.error == 0 ? LookAt(folder, "", 0, false, &look) : 0;
  if (error != 0) fail(error, strerror(error));
  if (root.error == 0) {
    root.info = look.info;
    root.found = look.found;
    root.path = PathOf(folder);
    if (root.path.empty() || root.path[0] != '/') {
      root.path = given;
      while (root.path.size() > 1 && root.path.back() == '/') root.path.pop_back();
    }
  }
  if (root.error == 0)
    root.fd.Reset(folder);
  else
    close(folder);
  return root;
}

int OpenFoundFile(int pathFd, const FoundFile& found, const SourceReader&, std::string* why) {
  FileLook now;
  int error = LookAt(pathFd, "", 0, true, &now);
  if (error != 0) {
    *why = strerror(error);
    errno = error;
    return -1;
  }
  // The type too: a name removed and made again as a fifo may get the freed inode's number.
  if (!SameFile(now.found, found) || !S_ISREG(now.info.st_mode)) {
    *why = "it is no longer the file that was there when the image was laid out";
    errno = ESTALE;
    return -1;
  }
  int fd = open(("/proc/self/fd/" + std::to_string(pathFd)).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) *why = strerror(errno);
  return fd;
}

}  // namespace posix
}  // namespace platform
