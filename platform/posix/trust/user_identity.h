// Work done with another user's file-system identity: their user, group and supplementary groups, and none
// of this process's privileges, so that every rule the system has for that user (modes, ACLs, the ptrace
// check on /proc/PID/root, other mount namespaces, ...) decides what the work may open.
#pragma once

#include <sys/types.h>

#include <functional>

namespace platform {
namespace posix {

/// Runs work with user's file-system identity, on a thread that takes it on for the work alone and then
/// takes back this process's own (the identity is per thread on Linux). Work for root or for this process's
/// own user, and any work when this process has no privileges to lend (its effective user is not root),
/// runs here as it is. Work must only make system calls that open or look at files (no locks, no memory
/// taken from the heap, no user or group look-ups) and keep what they return, errno included, in its own
/// variables: it may run on another thread. False, with errno EPERM, when the identity could not be taken
/// on (work did not run).
bool RunAsUser(uid_t user, const std::function<void()>& work);

}  // namespace posix
}  // namespace platform
