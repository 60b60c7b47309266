// The file or device node behind a recorder, opened once and never through a link or folder another user
// could have put in its way, with the checks that keep a run from writing where another user pointed it.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <string>

#include "platform/posix/recorders/recorders.h"
#include "platform/wintypes.h"

namespace platform {
namespace posix {

/// Why a target cannot be used: a result code for the operation that needed it and a reason for the user.
struct TargetProblem {
  HRESULT code = S_OK;
  std::string reason;  // empty when code is S_OK
};

/// A target open for one use, with the folder that holds it, so that its name can be found again.
struct TargetFile {
  TargetFile() = default;
  /// Closes what is open.
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;
  /// Takes over what other holds.
  void Take(TargetFile* other);
  void Close();

  int fd = -1;           // the file or node (close-on-exec)
  int folder = -1;       // the folder holding it (an O_PATH descriptor)
  std::string name;      // its name in that folder
  bool created = false;  // made by this open
};

/// Opens the target of a recorder for its one use. Its path is walked from "/" by WalkTrusted: a link or a
/// folder on the way that another user could have put there or could change is refused. Its last part is
/// never followed. An image file or stdio pseudo-drive file that does not exist is created (O_EXCL; mode
/// 0600 for root, else from the umask); what exists must be a regular file (or, for a drive or a stdio
/// pseudo-drive, a device node): a link, fifo, socket or folder is refused without being opened for blocking
/// I/O. The folder that holds it must be this user's or root's; if others can write to it, it must be sticky
/// (such as /tmp), and a file there that is not this user's, or that has other names, is refused: another
/// user may have put it there. False, with the problem, when the target cannot be used.
bool OpenTarget(const RecorderTarget& target, TargetFile* file, TargetProblem* problem);

/// The same checks without opening or creating anything: S_OK for a target that OpenTarget would take,
/// or one that does not exist yet. With identity, its device and inode when it exists (else zeros).
TargetProblem CheckTarget(const RecorderTarget& target, struct stat* identity = nullptr);

/// Removes the file OpenTarget created for file if it holds no disc (it is empty, or EmptyAside began to
/// empty it) and its name in the folder still leads to it; true when it did.
bool RemoveIfCreatedAndEmpty(const TargetFile& file);

/// Makes the image file open as fd hold no disc at once, for a run that ends by a signal: the first 64 KiB,
/// where a disc's descriptors lie, become zeros here, and a process of its own, left to finish alone,
/// truncates the file to nothing (the system takes about a second for each 4 GB of it that it holds in
/// memory) and closes it; the file's lock goes with that process. Truncates it here if no process can be
/// made.
void EmptyAside(int fd);

/// Whether bytes more fit the file system that holds the file open as fd, keeping 1% of its size (at most
/// 64 MiB) free, and the file size limit (ulimit -f): S_OK, or
/// E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA with the sizes in the reason.
TargetProblem CheckRoom(int fd, int64_t bytes, const std::string& path);

}  // namespace posix
}  // namespace platform
