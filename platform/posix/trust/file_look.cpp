// statx, as the rest of the platform uses struct stat.
#include "platform/posix/trust/file_look.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/sysmacros.h>

namespace platform {
namespace posix {

namespace {

// Copies the seconds and nanoseconds of a statx timestamp into the timespec that struct stat
// holds.
struct timespec Time(const struct statx_timestamp& time) {
  struct timespec converted;
  converted.tv_sec = time.tv_sec;
  converted.tv_nsec = time.tv_nsec;
  return converted;
}

}  // namespace

// Device, inode and owner must all match. Birth times are compared only when both looks have one,
// so on a file system without them those three fields decide alone.
bool SameFile(const FoundFile& a, const FoundFile& b) {
  if (a.device != b.device || a.inode != b.inode || a.owner != b.owner) return false;
  if (!a.hasBirth || !b.hasBirth) return true;
  return a.birthSeconds == b.birthSeconds && a.birthNanoseconds == b.birthNanoseconds;
}

int LookAt(int folder, const char* name, int flags, bool cached, FileLook* look) {
  struct statx got;
  // An empty name looks at the folder descriptor itself, which statx does only with AT_EMPTY_PATH.
  if (name[0] == '\0') flags |= AT_EMPTY_PATH;
  if (cached) flags |= AT_STATX_DONT_SYNC;
  // The birth time and mount id are asked for, but a kernel or file system may leave them out, so
  // stx_mask is checked for each below.
  unsigned mask = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID;
  // On failure the look is left as it was and statx's errno is returned.
  if (statx(folder, name, flags, mask, &got) != 0) return errno;
  struct stat& info = look->info;
  // Zeroed first, so the fields of struct stat that are not copied from statx read as 0.
  info = {};
  info.st_dev = makedev(got.stx_dev_major, got.stx_dev_minor);
  info.st_ino = got.stx_ino;
  info.st_mode = got.stx_mode;
  info.st_nlink = got.stx_nlink;
  info.st_uid = got.stx_uid;
  info.st_gid = got.stx_gid;
  info.st_rdev = makedev(got.stx_rdev_major, got.stx_rdev_minor);
  info.st_size = static_cast<off_t>(got.stx_size);
  info.st_blksize = got.stx_blksize;
  info.st_blocks = static_cast<blkcnt_t>(got.stx_blocks);
  info.st_atim = Time(got.stx_atime);
  info.st_mtim = Time(got.stx_mtime);
  info.st_ctim = Time(got.stx_ctime);
  FoundFile& found = look->found;
  found.device = info.st_dev;
  found.inode = info.st_ino;
  found.owner = info.st_uid;
  found.hasBirth = (got.stx_mask & STATX_BTIME) != 0;
  found.birthSeconds = found.hasBirth ? got.stx_btime.tv_sec : 0;
  found.birthNanoseconds = found.hasBirth ? got.stx_btime.tv_nsec : 0;
  // 0 when the kernel reports no mount id.
  look->mountId = (got.stx_mask & STATX_MNT_ID) != 0 ? got.stx_mnt_id : 0;
  // True only when the file system tells this attribute (stx_attributes_mask) and it is set.
  look->mountRoot = (got.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                    (got.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return 0;
}

}  // namespace posix
}  // namespace platform
