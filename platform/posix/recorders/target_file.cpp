// Opening a recorder's target: a trusted walk of its folders by descriptor, then one open of its last part.
#include "platform/posix/recorders/target_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/imapi2.h"
#include "platform/posix/trust/file_look.h"
#include "platform/posix/trust/mounts.h"
#include "platform/posix/trust/pause_points.h"
#include "platform/posix/trust/trusted_path.h"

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

std::string ModeText(mode_t mode) {
  char text[16];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The folder that holds the target must be one no other user can put another file in place of it in: this
// user's or root's, and sticky if others may write to it. There (in a folder such as /tmp), a file may have
// been put by one of them, and a name of a file that others can link to may lead to a file that is not the
// disc at all. file is null when the target does not exist.
TargetProblem FolderProblem(const RecorderTarget& target, const struct stat& folder,
                            const struct stat* file) {
  if (!IsTrustedUser(folder.st_uid))
    return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path,
                   "lies in a folder that belongs to " + UserName(folder.st_uid) +
                       ", who could put another file in its place");
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return TargetProblem();
  if ((folder.st_mode & S_ISVTX) == 0)
    return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path,
                   "lies in a folder others can write to (mode " + ModeText(folder.st_mode) +
                       ") without the sticky bit: another user could put another file in its place");
  if (file == nullptr || !S_ISREG(file->st_mode)) return TargetProblem();
  if (file->st_uid != geteuid())
    return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path,
                   "belongs to another user and lies in a folder others can write to");
  if (file->st_nlink > 1)
    return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path,
                   "has other names and lies in a folder others can write to");
  return TargetProblem();
}

TargetProblem ErrnoProblem(const std::string& path, int error, const std::string& why) {
  switch (error) {
    case EACCES:
    case EPERM:
      // The user's rights, not the medium: the line must not blame a write protection.
      return Problem(E_ACCESSDENIED, path, why);
    case EROFS:
      return Problem(E_IMAPI_RECORDER_MEDIA_WRITE_PROTECTED, path, why);
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return Problem(E_IMAPI_RECORDER_MEDIA_NO_MEDIA, path, why);
    case EINVAL:
      return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, path, why);
    case ENXIO:
      return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, path, "is a socket or a device without a driver");
    default:
      return Problem(E_FAIL, path, why);
  }
}

// Walks to the folder of the target; false with the problem when the way is refused or broken.
bool WalkToTarget(const RecorderTarget& target, TrustedWalk* walk, struct stat* folder,
                  TargetProblem* problem) {
  WalkTrusted(target.path, false, walk);
  if (walk->refused) {
    *problem = Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path, walk->problem);
    return false;
  }
  if (walk->folder < 0) {
    *problem = ErrnoProblem(target.path, walk->error, walk->problem);
    return false;
  }
  if (fstat(walk->folder, folder) != 0) {
    *problem = ErrnoProblem(target.path, errno, strerror(errno));
    return false;
  }
  *problem = FolderProblem(target, *folder, nullptr);
  return SUCCEEDED(problem->code);
}

// The most a write keeps free on the file system of an image file (otherwise 1% of its size).
const int64_t kKeptFreeBytes = 64ll << 20;

// A disc's system area and volume descriptors lie in its first 64 KiB.
const size_t kHeadBytes = 64 * 1024;

// Whether the file's first 64 KiB are zeros (or it is shorter and zeros to its end): no disc starts there.
bool HeadIsZeros(int fd) {
  std::vector<char> head(kHeadBytes);
  ssize_t got = pread(fd, head.data(), head.size(), 0);
  if (got < 0) return false;
  return std::all_of(head.begin(), head.begin() + got, [](char byte) { return byte == 0; });
}

}  // namespace

TargetFile::~TargetFile() { Close(); }

void TargetFile::Take(TargetFile* other) {
  Close();
  fd = other->fd;
  folder = other->folder;
  name = other->name;
  created = other->created;
  other->fd = -1;
  other->folder = -1;
  other->created = false;
}

void TargetFile::Close() {
  if (fd >= 0) close(fd);
  if (folder >= 0) close(folder);
  fd = -1;
  folder = -1;
  created = false;
}

bool OpenTarget(const RecorderTarget& target, TargetFile* file, TargetProblem* problem) {
  file->Close();
  *problem = TargetProblem();
  TrustedWalk walk;
  struct stat above;
  if (!WalkToTarget(target, &walk, &above, problem)) return false;
  // Never blocking: a fifo must not hang the run, nor a drive without media.
  int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  flags |= target.kind == RecorderKind::kDrive ? O_RDONLY : O_RDWR;
  // An image root makes is root's alone: no other user reads it, nor locks it against root.
  mode_t mode = geteuid() == 0 ? 0600 : 0666;
  const char* name = walk.name.c_str();
  FileLook last;
  if (LookAt(walk.folder, name, AT_SYMLINK_NOFOLLOW, true, &last) == 0 && last.mountId != walk.folderMount) {
    std::string why = WhyNotEntered(last.mountId);
    if (!why.empty()) {
      *problem = Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path, why);
      return false;
    }
  }
  int fd = -1;
  bool created = false;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = openat(walk.folder, name, flags);
    if (fd >= 0 || errno != ENOENT || target.kind == RecorderKind::kDrive) break;
    // Made by this run, so no one else's: O_EXCL fails when a file appeared since (then it is opened and
    // checked like any other).
    AtPausePoint(PausePoint::kTargetCreate, target.path);
    fd = openat(walk.folder, name, flags | O_CREAT | O_EXCL, mode);
    created = fd >= 0;
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int error = errno;
    struct stat link;
    if (fstatat(walk.folder, name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        !AcceptedType(target.kind, link.st_mode))
      *problem = TypeProblem(target, link.st_mode);
    else if (error == ENOENT)
      *problem = ErrnoProblem(target.path, error, "does not exist");
    else
      *problem = ErrnoProblem(target.path, error == EISDIR ? ENXIO : error, strerror(error));
    return false;
  }
  file->fd = fd;
  file->folder = walk.folder;
  walk.folder = -1;
  file->name = walk.name;
  file->created = created;
  struct stat info;
  if (fstat(fd, &info) != 0)
    *problem = ErrnoProblem(target.path, errno, strerror(errno));
  else if (!AcceptedType(target.kind, info.st_mode))
    *problem = TypeProblem(target, info.st_mode);
  else
    *problem = FolderProblem(target, above, &info);
  if (FAILED(problem->code)) {
    RemoveIfCreatedAndEmpty(*file);
    file->Close();
    return false;
  }
  // The descriptor was opened without blocking; the write and the erase use ordinary blocking I/O.
  if (S_ISREG(info.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return true;
}

TargetProblem CheckTarget(const RecorderTarget& target, struct stat* identity) {
  if (identity != nullptr) *identity = {};
  TrustedWalk walk;
  struct stat above;
  TargetProblem problem;
  if (!WalkToTarget(target, &walk, &above, &problem)) return problem;
  FileLook look;
  int error = LookAt(walk.folder, walk.name.c_str(), AT_SYMLINK_NOFOLLOW, true, &look);
  if (error != 0) {
    if (error != ENOENT || target.kind == RecorderKind::kDrive)
      problem = ErrnoProblem(target.path, error, error == ENOENT ? "does not exist" : strerror(error));
    return problem;
  }
  if (look.mountId != walk.folderMount) {
    std::string why = WhyNotEntered(look.mountId);
    if (!why.empty()) return Problem(E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE, target.path, why);
  }
  const struct stat& file = look.info;
  if (identity != nullptr) *identity = file;
  if (!AcceptedType(target.kind, file.st_mode)) return TypeProblem(target, file.st_mode);
  return FolderProblem(target, above, &file);
}

bool RemoveIfCreatedAndEmpty(const TargetFile& file) {
  if (!file.created || file.fd < 0 || file.folder < 0) return false;
  struct stat open;
  struct stat named;
  if (fstat(file.fd, &open) != 0 || (open.st_size != 0 && !HeadIsZeros(file.fd))) return false;
  if (fstatat(file.folder, file.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != open.st_dev || named.st_ino != open.st_ino)
    return false;
  return unlinkat(file.folder, file.name.c_str(), 0) == 0;
}

void EmptyAside(int fd) {
  std::vector<char> zeros(kHeadBytes, 0);
  if (pwrite(fd, zeros.data(), zeros.size(), 0) == static_cast<ssize_t>(zeros.size())) {
    pid_t child = fork();
    if (child == 0) {
      // Nothing but the image: a pipe or terminal held open would keep a reader waiting for the child.
      if (fd > 0) close_range(0, static_cast<unsigned>(fd) - 1, 0);
      close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
      _exit(ftruncate(fd, 0) == 0 ? 0 : 1);
    }
    if (child > 0) return;
  }
  if (ftruncate(fd, 0) != 0) {
    // Nothing more can be done; the run reports its failure all the same.
  }
}

TargetProblem CheckRoom(int fd, int64_t bytes, const std::string& path) {
  auto size = [](int64_t count) {
    char text[64];
    if (count >= 1000000000)
      snprintf(text, sizeof text, "%.2f GB", static_cast<double>(count) / 1e9);
    else
      snprintf(text, sizeof text, "%.1f MB", static_cast<double>(count) / 1e6);
    return std::string(text) + " (" + std::to_string(count) + " bytes)";
  };
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(bytes) > static_cast<uint64_t>(limit.rlim_cur))
    return Problem(E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA, path,
                   "the image needs " + size(bytes) + ", more than the file size limit (ulimit -f) of " +
                       size(static_cast<int64_t>(limit.rlim_cur)));
  struct statvfs disk;
  if (fstatvfs(fd, &disk) != 0) return TargetProblem();
  // What a user may fill, as df shows it: the blocks kept for the system stay free, also for root. So does
  // a margin, so that a source another user made large (a sparse file reads as its whole size) does not
  // fill the file system of root's images to its last block.
  int64_t room = static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
  int64_t margin = std::min<int64_t>(
      static_cast<int64_t>(disk.f_blocks) * static_cast<int64_t>(disk.f_frsize) / 100, kKeptFreeBytes);
  if (bytes <= room - margin) return TargetProblem();
  return Problem(E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA, path,
                 "the image needs " + size(bytes) + ", more than the " + size(room) +
                     " free on the file system that holds it less the " + size(margin) +
                     " kept free there (1% of its size, at most 64 MiB)");
}

}  // namespace posix
}  // namespace platform
