// Opening a recorder's target: a walk of its folders by descriptor, then one open of its last part.
#include "platform/posix/target_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/imapi2.h"

namespace platform {
namespace posix {

namespace {

TargetProblem Problem(HRESULT code, const std::string& path, const std::string& why) {
  return TargetProblem{code, path + ": " + why};
}

// What a target of this kind may be.
bool AcceptedType(RecorderKind kind, mode_t mode) {
  if (S_ISREG(mode)) return kind != RecorderKind::kDrive;
  if (S_ISBLK(mode) || S_ISCHR(mode)) return kind != RecorderKind::kImageFile;
  return false;
}

std::string TypeName(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a fifo";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode) || S_ISCHR(mode)) return "a device node";
  return "a regular file";
}

TargetProblem TypeProblem(const RecorderTarget& target, mode_t mode) {
  std::string why = "is " + TypeName(mode) + ", not ";
  if (target.kind == RecorderKind::kDrive)
    return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path, why + "a drive's device node");
  why += target.kind == RecorderKind::kImageFile ? "an image file" : "a file or block device";
  if (S_ISLNK(mode)) why += " (a link at the path is never followed: name the file it leads to)";
  return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path, why);
}

// A file in a folder that others can write to may have been put there by one of them, and a name of a file
// that others can link to may lead to a file that is not the disc at all.
TargetProblem SharedFolderProblem(const RecorderTarget& target, const struct stat& folder,
                                  const struct stat& file) {
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || !S_ISREG(file.st_mode)) return TargetProblem();
  if (file.st_uid != geteuid())
    return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path,
                   "belongs to another user and lies in a folder others can write to");
  if (file.st_nlink > 1)
    return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path,
                   "has other names and lies in a folder others can write to");
  return TargetProblem();
}

TargetProblem ErrnoProblem(const std::string& path, int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      // The user's rights, not the medium: the line must not blame a write protection.
      return Problem(E_ACCESSDENIED, path, strerror(error));
    case EROFS:
      return Problem(E_IMAPI_RECORDER_MEDIA_WRITE_PROTECTED, path, strerror(error));
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      // A folder of the path is missing, or became a link since the setting was read.
      return Problem(E_IMAPI_RECORDER_MEDIA_NO_MEDIA, path,
                     "its folder is missing or is reached through a link");
    case ENXIO:
      return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, path, "is a socket or a device without a driver");
    default:
      return Problem(E_FAIL, path, strerror(error));
  }
}

// The folder that holds path, opened by walking from "/" one name at a time without following links.
int OpenFolder(const std::string& path, std::string* name) {
  size_t slash = path.rfind('/');
  if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size()) {
    errno = EINVAL;
    return -1;
  }
  *name = path.substr(slash + 1);
  int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  size_t start = 1;
  while (folder >= 0 && start < slash + 1) {
    size_t end = path.find('/', start);
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    int next = openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    close(folder);
    folder = next;
    errno = error;
  }
  return folder;
}

}  // namespace

int OpenTarget(const RecorderTarget& target, TargetProblem* problem) {
  *problem = TargetProblem();
  std::string name;
  int folder = OpenFolder(target.path, &name);
  if (folder < 0) {
    *problem = ErrnoProblem(target.path, errno);
    return -1;
  }
  // Never blocking: a fifo must not hang the run, nor a drive without media.
  int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  flags |= target.kind == RecorderKind::kDrive ? O_RDONLY : O_RDWR;
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = openat(folder, name.c_str(), flags);
    if (fd >= 0 || errno != ENOENT || target.kind == RecorderKind::kDrive) break;
    // Made by this run, so no one else's: O_EXCL fails when a file appeared since (then it is opened and
    // checked like any other).
    fd = openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int error = errno;
    struct stat link;
    if (fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        !AcceptedType(target.kind, link.st_mode))
      *problem = TypeProblem(target, link.st_mode);
    else
      *problem = ErrnoProblem(target.path, error == EISDIR ? ENXIO : error);
    close(folder);
    return -1;
  }
  struct stat file;
  struct stat above;
  if (fstat(fd, &file) != 0 || fstat(folder, &above) != 0) {
    *problem = ErrnoProblem(target.path, errno);
  } else if (!AcceptedType(target.kind, file.st_mode)) {
    *problem = TypeProblem(target, file.st_mode);
  } else {
    *problem = SharedFolderProblem(target, above, file);
  }
  close(folder);
  if (FAILED(problem->code)) {
    close(fd);
    return -1;
  }
  // The descriptor was opened without blocking; the write and the erase use ordinary blocking I/O.
  if (S_ISREG(file.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

TargetProblem CheckTarget(const RecorderTarget& target) {
  std::string name;
  int folder = OpenFolder(target.path, &name);
  if (folder < 0) return ErrnoProblem(target.path, errno);
  struct stat file;
  struct stat above;
  TargetProblem problem;
  if (fstatat(folder, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || target.kind == RecorderKind::kDrive) problem = ErrnoProblem(target.path, errno);
  } else if (!AcceptedType(target.kind, file.st_mode)) {
    problem = TypeProblem(target, file.st_mode);
  } else if (fstat(folder, &above) == 0) {
    problem = SharedFolderProblem(target, above, file);
  }
  close(folder);
  return problem;
}

}  // namespace posix
}  // namespace platform
