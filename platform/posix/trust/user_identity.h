// Work done with another user's file-system identity: their user, group and supplementary groups, and none
// of this process's privileges, so that every rule the system has for that user (modes, ACLs, the ptrace
// check on /proc/PID/root, other mount namespaces, ...) decides what the work may open.
#pragma once

#include <sys/types.h>

#include <functional>

namespace platform {
namespace posix {

/// Runs work with user's file-system identity: the calling thread takes it on for the work alone (it is per
/// thread on Linux, and the system calls that set it here change no other thread), without any of this
/// process's capabilities, and takes its own back after, on every way out (or ends the process when it
/// cannot). Work for root or for this process's own user, and any work when this process has no
/// privileges to lend (its effective user is not root), runs as it is. Work should only make the system
/// calls that are to be judged as that user: anything else it does, such as a look-up in the user
/// database, would be judged so too. False, with errno EPERM, when the identity could not be taken on
/// (work did not run).
bool RunAsUser(uid_t user, const std::function<void()>& work);

}  // namespace posix
}  // namespace platform
