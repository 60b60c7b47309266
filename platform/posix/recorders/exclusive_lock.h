// Exclusive access to a recorder: a lock on the recorder's target itself (the image file's inode, the
// drive's device node), so every name of one disc meets one lock, for every user and process. An image file
// or stdio target is locked with an open-file-description write lock (fcntl F_OFD_SETLK), which only a
// process that may write the file can take, and which a reader's flock does not meet; a drive's node, opened
// for reading only, with an flock. The system drops either with its holder; nothing is created or written for
// it anywhere else.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/posix/recorders/recorders.h"
#include "platform/posix/recorders/target_file.h"
#include "platform/wintypes.h"

namespace platform {
namespace posix {

class ExclusiveLock {
 public:
  /// A lock for the recorder's target; nothing is opened or held yet.
  explicit ExclusiveLock(const RecorderTarget& target);
  /// Releases the lock if held.
  ~ExclusiveLock();
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  /// Opens the target (see OpenTarget) and locks it under clientName: S_OK (also when this object already
  /// holds it; the name is then replaced), E_IMAPI_RECORDER_LOCKED when another holder has it (another
  /// process or another recorder object; who holds what goes to standard error). A target that cannot be
  /// opened is not a lock held by anyone: the call succeeds without holding, and TargetFd is -1 with the
  /// reason in Problem for the operation that needs the target.
  HRESULT Acquire(const std::string& clientName);
  /// Gives the lock back and closes the target. An image file that the Acquire created, and that is still
  /// empty (nothing was written, or a failed write emptied it), is removed again if its name still leads to
  /// it. Nothing happens when it is not held.
  void Release();
  bool IsHeld() const { return m_file.fd >= 0; }
  /// The target while the lock is held, opened once for the whole use; -1 otherwise.
  int TargetFd() const { return m_file.fd; }
  /// Why the last Acquire could not open the target (code S_OK when it could).
  const TargetProblem& Problem() const { return m_problem; }
  /// The holder's client name, ours included: the name of the process the system shows as the holder, in
  /// printable text of at most 63 bytes; empty when nobody holds the lock, or when the holder is a process
  /// of another user whose open files this user may not look into. A holder that refused the last Acquire
  /// and let go before this call is given once.
  std::string Owner();

 private:
  RecorderTarget m_target;
  TargetFile m_file;
  std::string m_owner;
  TargetProblem m_problem;
  std::string m_refusedBy;  // the holder that refused the last Acquire, until Owner gives it
  char m_savedName[16];
};

/// Gives back every lock this process holds, for a process about to end by a signal. (The system drops
/// the locks with the process anyway; this ends the uses of the targets first and removes the empty image
/// files they created.)
void ReleaseHeldLocks();

/// The regular files (image files, stdio files) whose locks this process holds, by device and inode: the
/// targets its writes fill.
std::vector<std::pair<dev_t, ino_t>> HeldTargetFiles();

}  // namespace posix
}  // namespace platform
