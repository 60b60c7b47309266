// Which mounted file systems a walk may go into: not a FUSE file system that another user serves, whose
// server can hold any look-up or read in it for good (a wait no signal ends, not even SIGKILL).
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>

namespace platform {
namespace posix {

/// Why a walk must not go into the mount with statx's mount id mountId, for the user; empty when it may.
/// Refused: a FUSE file system (fuse, fuseblk, fuse.*) mounted for a user other than root and this
/// process's own user, and a mount no mount namespace lists (one lazily unmounted while it was looked at).
/// The mount tables of this process and of the other mount namespaces are read for it: nothing on the mount
/// itself is looked at.
std::string WhyNotEntered(uint64_t mountId);

/// The type of the file system mounted as mountId on device ("ext4", "proc", "fuse.sshfs"), as the mount
/// tables tell it; empty when none lists it.
std::string MountType(uint64_t mountId, dev_t device);

/// Whether a file system of the type answers a look that asks it nothing (AT_STATX_DONT_SYNC) as currently
/// as one that does: not a FUSE or network file system, whose sizes and times may be stale then.
bool LooksAreCurrent(const std::string& type);

}  // namespace posix
}  // namespace platform
