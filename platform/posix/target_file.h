// The file or device node behind a recorder, opened once and never through a link it did not ask for, with
// the checks that keep a run from writing where another user pointed it.
#pragma once

#include <string>

#include "platform/posix/recorders.h"
#include "platform/wintypes.h"

namespace platform {
namespace posix {

/// Why a target cannot be used: a result code for the operation that needed it and a reason for the user.
struct TargetProblem {
  HRESULT code = S_OK;
  std::string reason;  // empty when code is S_OK
};

/// Opens the target of a recorder for its one use. Its folders are walked from "/" without following any
/// link (the setting's path was resolved when it was read); its last part is never followed. An image
/// file or stdio pseudo-drive file that does not exist is created (O_EXCL, mode from the umask); what
/// exists must be a regular file (or, for a drive or a stdio pseudo-drive, a device node): a link, fifo,
/// socket or folder is refused without being opened for blocking I/O. In a folder other users can write
/// to, a file that is not this user's, or that has other names, is refused: another user may have put it
/// there. Returns the descriptor (close-on-exec), or -1 with the problem.
int OpenTarget(const RecorderTarget& target, TargetProblem* problem);

/// The same checks without opening or creating anything: S_OK for a target that OpenTarget would take,
/// or one that does not exist yet.
TargetProblem CheckTarget(const RecorderTarget& target);

}  // namespace posix
}  // namespace platform
