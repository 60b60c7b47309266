// Grabbing and releasing libburn drives, the causes of a refused grab, and waiting for their background
// threads.
#include "platform/posix/drives/burn_drive.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/cdrom.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/imapi2.h"
#include "platform/posix/drives/signature_probe.h"
#include "platform/posix/process/messages.h"
#include "platform/posix/process/open_files.h"
#include "platform/posix/trust/file_look.h"

namespace platform {
namespace posix {

namespace {

const char kStdioPrefix[] = "stdio:";

// A file system's header lies in the first 64 KiB (ISO 9660's volume descriptors start at 32 KiB): anything
// there is data.
const int kHeaderBytes = 64 * 1024;

// What is read of a disc for libblkid: the first MiB holds what it looks for at the start of a medium (UDF's
// anchor at sector 256 included). A stdio drive is probed whole, its end too.
const int kDiscHeadBytes = 1024 * 1024;

// Where the block device dev is mounted ("" when it is not), from this process's view of the mounts.
std::string MountPointOf(dev_t device) {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // "id parent major:minor root mount-point ..."
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point;
    fields >> id >> parent >> numbers >> root >> point;
    unsigned major = 0, minor = 0;
    if (sscanf(numbers.c_str(), "%u:%u", &major, &minor) == 2 && makedev(major, minor) == device)
      return point;  // octal escapes (\040) stay as they are: the line is for a person to read
  }
  return std::string();
}

// The first other process with the node open, as "name (process N)"; "" when none is visible. Found from
// what the system tells of each process's open files: a look at the files themselves would follow them into
// whatever file system they lie on, and one whose server does not answer would hold the look for good.
std::string HolderOf(const std::string& path) {
  FileLook node;
  if (LookAt(AT_FDCWD, path.c_str(), 0, true, &node) != 0) return std::string();
  pid_t pid = OpenFileHolder(node.mountId, node.info.st_ino);
  if (pid == 0) return std::string();
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name + " (process " + std::to_string(pid) + ")";
}

std::string GroupName(gid_t group) {
  struct group* entry = getgrgid(group);
  return entry != nullptr ? entry->gr_name : std::to_string(group);
}

// A reason about "/dev/fd/N", the target this process opened once, told with the path it was opened by.
std::string ShownPath(const std::string& path, std::string reason) {
  const std::string fdPrefix = "/dev/fd/";
  if (path.compare(0, fdPrefix.size(), fdPrefix) != 0) return reason;
  char target[4096];
  ssize_t length = readlink(("/proc/self/fd/" + path.substr(fdPrefix.size())).c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return reason;
  for (size_t at = reason.find(path); at != std::string::npos; at = reason.find(path, at + 1))
    reason.replace(at, path.size(), std::string(target, static_cast<size_t>(length)));
  return reason;
}

}  // namespace

HRESULT CheckDriveNode(const std::string& path, bool optical, std::string* reason) {
  struct stat node;
  if (stat(path.c_str(), &node) != 0) {
    *reason = path + ": " + strerror(errno);
    return E_FAIL;
  }
  // libburn's stdio drives are files, or block devices that must not be in use either.
  if (!optical && !S_ISBLK(node.st_mode)) return S_OK;
  // libburn opens a drive for reading and writing, exclusively. The permission is asked for apart, and
  // the exclusive open made for reading only, without waiting: closing a node opened for writing makes
  // udev probe the drive again, just when libburn opens it.
  int fd = -1;
  if (access(path.c_str(), R_OK | W_OK) == 0)
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == EACCES || error == EPERM) {
      *reason = "no permission to use " + path + " (it belongs to the group " + GroupName(node.st_gid) + ")";
      return E_ACCESSDENIED;
    }
    if (error == EBUSY) {
      std::string point = S_ISBLK(node.st_mode) ? MountPointOf(node.st_rdev) : std::string();
      std::string holder = point.empty() ? HolderOf(path) : std::string();
      if (!point.empty())
        *reason = path + " is mounted on " + point + ": unmount it first";
      else if (!holder.empty())
        *reason = path + " is in use by " + holder;
      else
        *reason = path + " is in use by another program or by the system";
      return E_IMAPI_RECORDER_LOCKED;
    }
    *reason = path + ": " + strerror(error);
    return E_FAIL;
  }
  // An optical drive's block device answers the CD-ROM capability request; a disk or a loop device does
  // not (libburn writes those as "stdio:" addresses).
  // Of character devices, libburn drives only SCSI generic ones (/dev/sg*, major 21).
  const unsigned kScsiGenericMajor = 21;
  bool isOptical = S_ISBLK(node.st_mode) ? ioctl(fd, CDROM_GET_CAPABILITY, 0) >= 0
                                         : major(node.st_rdev) == kScsiGenericMajor;
  close(fd);
  if (optical && !isOptical) {
    *reason = path + " is not an optical drive (a file or disk is written as stdio:" + path + ")";
    return E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE;
  }
  return S_OK;
}

std::vector<std::string> DriveNodesRefused() {
  std::vector<std::string> reasons;
  DIR* dev = opendir("/dev");
  if (dev == nullptr) return reasons;
  std::vector<std::string> nodes;
  while (dirent* entry = readdir(dev)) {
    std::string name = entry->d_name;
    if (name.size() > 2 && name.compare(0, 2, "sr") == 0 &&
        name.find_first_not_of("0123456789", 2) == std::string::npos)
      nodes.push_back("/dev/" + name);
  }
  closedir(dev);
  std::sort(nodes.begin(), nodes.end());
  for (const std::string& node : nodes) {
    std::string reason;
    if (CheckDriveNode(node, true, &reason) == E_ACCESSDENIED) reasons.push_back(reason);
  }
  return reasons;
}

MediaFacts ReadMediaFacts(burn::burn_drive* drive, int targetFd) {
  MediaFacts facts;
  switch (burn::burn_disc_get_status(drive)) {
    case burn::BURN_DISC_EMPTY:
      facts.status = DiscStatus::kEmpty;
      break;
    case burn::BURN_DISC_BLANK:
      facts.status = DiscStatus::kBlank;
      break;
    case burn::BURN_DISC_APPENDABLE:
      facts.status = DiscStatus::kAppendable;
      break;
    case burn::BURN_DISC_FULL:
      facts.status = DiscStatus::kFull;
      break;
    default:
      facts.status = DiscStatus::kUnusable;
      break;
  }
  char name[80];
  if (burn::burn_disc_get_profile(drive, &facts.profile, name) <= 0) facts.profile = 0;
  facts.erasable = burn::burn_disc_erasable(drive) != 0;
  // Roles 3 and 5: stdio drives libburn can write but not read (character devices, write-only files).
  int role = burn::burn_drive_get_drive_role(drive);
  facts.writeOnly = role == 3 || role == 5;
  int formatStatus = 0;
  off_t formatSize = 0;
  unsigned blockLength = 0;
  int formats = 0;
  if (burn::burn_disc_get_formats(drive, &formatStatus, &formatSize, &blockLength, &formats) > 0)
    facts.unformatted = formatStatus == BURN_FORMAT_IS_UNFORMATTED;
  if (facts.status != DiscStatus::kBlank || !IsOverwritableProfile(facts.profile) || facts.writeOnly)
    return facts;
  std::vector<char> head(targetFd >= 0 ? kHeaderBytes : kDiscHeadBytes);
  off_t count = 0;
  if (targetFd >= 0) {
    ssize_t got = pread(targetFd, head.data(), head.size(), 0);
    count = got > 0 ? got : 0;
    facts.signatures = FindSignatures(targetFd);
  } else {
    // Quietly, and without retrying block by block: unwritten media may not read at all, and what cannot
    // be read holds no file system to lose. Read a piece at a time, so that what did read counts.
    for (off_t got = kHeaderBytes; count < kDiscHeadBytes && got == kHeaderBytes; count += got) {
      got = 0;
      if (burn::burn_read_data(drive, count, head.data() + count, kHeaderBytes, &got, 2 | 4) <= 0) got = 0;
    }
    TakeBurnProblem();
    int capacity = 0;
    int64_t mediumBytes =
        burn::burn_get_read_capacity(drive, &capacity, 0) > 0 ? int64_t{capacity} * 2048 : 0;
    if (count > 0)
      facts.signatures = FindSignaturesInHead(head.data(), static_cast<size_t>(count), mediumBytes);
  }
  for (off_t i = 0; i < count && i < kHeaderBytes && !facts.holdsData; ++i) facts.holdsData = head[i] != 0;
  facts.holdsData = facts.holdsData || !facts.signatures.empty();
  return facts;
}

std::string MediumName(burn::burn_drive* drive) {
  char address[BURN_DRIVE_ADR_LEN] = "";
  if (burn::burn_drive_get_drive_role(drive) != 1 && burn::burn_drive_d_get_adr(drive, address) > 0) {
    // A stdio drive's address, with or without its prefix.
    std::string path = address;
    if (path.compare(0, sizeof kStdioPrefix - 1, kStdioPrefix) == 0) path.erase(0, sizeof kStdioPrefix - 1);
    return ShownPath(path, path);
  }
  int profile = 0;
  char name[80] = "";
  if (burn::burn_disc_get_profile(drive, &profile, name) <= 0 || name[0] == 0) strcpy(name, "unknown media");
  return std::string("the disc (") + name + ")";
}

std::string MediaRefusal(HRESULT refusal, const MediaFacts& facts, const MediaDecision& decision,
                         burn::burn_drive* drive) {
  return RefusalReason(refusal, facts, decision, MediumName(drive));
}

bool InvalidateHeader(burn::burn_drive* drive, int targetFd) {
  std::vector<char> zeros(targetFd >= 0 ? kHeaderBytes : kDiscHeadBytes, 0);
  // Flushed, so the disc is blank once the call returns.
  if (burn::burn_random_access_write(drive, 0, zeros.data(), static_cast<off_t>(zeros.size()), 1) <= 0) {
    std::string problem = TakeBurnProblem();
    ReportProblem(problem.empty() ? "the drive could not write the disc's header" : problem);
    return false;
  }
  if (targetFd < 0) return true;
  std::string problem;
  if (!WipeSignatures(targetFd, &problem)) {
    ReportProblem(problem);
    return false;
  }
  if (fsync(targetFd) != 0 && errno != EINVAL && errno != EROFS) {
    ReportProblem(std::string("the erase did not reach the target: ") + strerror(errno));
    return false;
  }
  return true;
}

GrabbedDrive::~GrabbedDrive() { Release(false); }

HRESULT GrabbedDrive::Grab(const std::string& address, bool loadTray, bool report) {
  Release(false);
  if (!StartBurnLibrary()) return E_FAIL;
  std::string reason;
  bool stdio = address.compare(0, sizeof kStdioPrefix - 1, kStdioPrefix) == 0;
  // A stdio drive that does not exist yet is a file libburn creates.
  std::string path = stdio ? address.substr(sizeof kStdioPrefix - 1) : address;
  HRESULT hr = stdio && access(path.c_str(), F_OK) != 0 ? S_OK : CheckDriveNode(path, !stdio, &reason);
  if (SUCCEEDED(hr)) {
    std::vector<char> text(address.begin(), address.end());
    text.push_back('\0');
    TakeBurnProblem();
    if (burn::burn_drive_scan_and_grab(&m_pInfos, text.data(), loadTray ? 1 : 0) > 0) {
      m_pDrive = m_pInfos[0].drive;
      return S_OK;
    }
    if (m_pInfos != nullptr) burn::burn_drive_info_free(m_pInfos);
    m_pInfos = nullptr;
    reason = TakeBurnProblem();
    if (reason.empty()) reason = "libburn cannot use " + address;
    hr = E_FAIL;
  }
  if (report) ReportProblem(ShownPath(path, reason));
  return hr;
}

void GrabbedDrive::Release(bool eject) {
  if (m_pDrive != nullptr) burn::burn_drive_release(m_pDrive, eject ? 1 : 0);
  if (m_pInfos != nullptr) burn::burn_drive_info_free(m_pInfos);
  m_pDrive = nullptr;
  m_pInfos = nullptr;
}

bool WaitForDrive(burn::burn_drive* drive, const InterruptGuard& guard, bool cancellable,
                  const DriveWatch& watch) {
  bool noticed = false;
  while (burn::burn_drive_get_status(drive, nullptr) == burn::BURN_DRIVE_SPAWNING) usleep(1000);
  burn::burn_progress progress{};
  burn::burn_drive_status status;
  while ((status = burn::burn_drive_get_status(drive, &progress)) != burn::BURN_DRIVE_IDLE) {
    if (watch) watch(status, progress);
    if (!noticed && guard.Interrupted()) {
      noticed = true;
      if (cancellable)
        burn::burn_drive_cancel(drive);
      else if (isatty(STDERR_FILENO))
        // Stopping a drive halfway through blanking or formatting can leave the disc unusable.
        ReportProblem("the drive cannot be stopped halfway: it finishes first, then morvadyn ends");
    }
    usleep(10000);
  }
  return !(noticed && cancellable);
}

}  // namespace posix
}  // namespace platform
