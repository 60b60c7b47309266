// Another user's file-system identity, lent to the thread that does a piece of work for the length of that
// work: the system calls that set it change that thread alone, so no other thread ever runs with it.
#include "platform/posix/trust/user_identity.h"

#include <errno.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

namespace platform {
namespace posix {

namespace {

// A user's file-system identity: the user, their group and the groups they belong to, as the user
// database has them (a user it does not know has the group nogroup and no others).
struct Identity {
  uid_t user = 0;
  gid_t group = 0;
  std::vector<gid_t> groups;
};

// The overflow group the system shows for groups it cannot name.
const gid_t kNoGroup = 65534;

Identity IdentityOf(uid_t user) {
  static std::mutex lock;
  static std::map<uid_t, Identity> known;
  std::lock_guard<std::mutex> hold(lock);
  auto found = known.find(user);
  if (found != known.end()) return found->second;
  Identity identity;
  identity.user = user;
  identity.group = kNoGroup;
  struct passwd entry;
  struct passwd* result = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr) {
    identity.group = entry.pw_gid;
    int count = 64;
    for (;;) {
      identity.groups.assign(static_cast<size_t>(count), 0);
      int wanted = count;
      if (getgrouplist(entry.pw_name, entry.pw_gid, identity.groups.data(), &wanted) >= 0) {
        identity.groups.resize(static_cast<size_t>(wanted));
        break;
      }
      if (wanted <= count) {  // the database failed: the group alone
        identity.groups.assign(1, entry.pw_gid);
        break;
      }
      count = wanted;
    }
  }
  known[user] = identity;
  return identity;
}

// The system calls themselves: glibc's setgroups() changes every thread of the process, the raw call only
// the one that makes it; capabilities are per thread too.
bool SetGroups(const std::vector<gid_t>& groups) {
  return syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}
bool SetFsUser(uid_t user) {
  syscall(SYS_setfsuid, user);
  return static_cast<uid_t>(syscall(SYS_setfsuid, -1)) == user;
}
bool SetFsGroup(gid_t group) {
  syscall(SYS_setfsgid, group);
  return static_cast<gid_t>(syscall(SYS_setfsgid, -1)) == group;
}

struct Capabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};
bool GetCapabilities(Capabilities* capabilities) {
  return syscall(SYS_capget, &capabilities->header, capabilities->data) == 0;
}
bool SetCapabilities(Capabilities capabilities) {
  return syscall(SYS_capset, &capabilities.header, capabilities.data) == 0;
}

// A thread's own identity (root's), read the first time the thread lends it.
struct Own {
  bool known = false;
  uid_t user = 0;
  gid_t group = 0;
  std::vector<gid_t> groups;
  Capabilities capabilities;
};

const Own& ThreadOwn() {
  thread_local Own own = [] {
    Own read;
    read.user = static_cast<uid_t>(syscall(SYS_setfsuid, -1));
    read.group = static_cast<gid_t>(syscall(SYS_setfsgid, -1));
    long count = syscall(SYS_getgroups, 0, nullptr);
    read.groups.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
    read.known = count >= 0 && syscall(SYS_getgroups, count, read.groups.data()) == count &&
                 GetCapabilities(&read.capabilities);
    return read;
  }();
  return own;
}

// Gives the thread its own identity back; it must never go on as another user.
void TakeBack(const Own& own) {
  if (!SetCapabilities(own.capabilities) || !SetFsUser(own.user) || !SetFsGroup(own.group) ||
      !SetGroups(own.groups))
    abort();
}

// Takes on identity: groups, group and user, then lets go of every privilege while it holds it (without
// CAP_SYS_PTRACE, /proc/PID/root of another user's process is shut, as it is to that user). False when
// any of it fails (the caller takes the own identity back).
bool TakeOn(const Identity& identity, const Own& own) {
  if (!SetGroups(identity.groups) || !SetFsGroup(identity.group) || !SetFsUser(identity.user)) return false;
  Capabilities none = own.capabilities;
  for (__user_cap_data_struct& part : none.data) part.effective = 0;
  return SetCapabilities(none);
}

// Takes the thread's own identity back when it ends, on every way out.
class Lent {
 public:
  explicit Lent(const Own& own) : m_own(own) {}
  ~Lent() { TakeBack(m_own); }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;

 private:
  const Own& m_own;
};

}  // namespace

bool RunAsUser(uid_t user, const std::function<void()>& work) {
  if (user == 0 || user == geteuid() || geteuid() != 0) {
    work();
    return true;
  }
  // The user database is read before the identity is lent: nothing but work runs with it.
  Identity identity = IdentityOf(user);
  const Own& own = ThreadOwn();
  if (!own.known) {
    errno = EPERM;
    return false;
  }
  Lent lent(own);
  if (!TakeOn(identity, own)) {
    errno = EPERM;
    return false;
  }
  work();
  return true;
}

}  // namespace posix
}  // namespace platform
