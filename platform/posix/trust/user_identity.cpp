// The opener thread: a thread of its own takes on another user's file-system identity for each piece of work
// and gives it back after, so that no other thread of the process ever runs with it.
#include "platform/posix/trust/user_identity.h"

#include <errno.h>
#include <grp.h>
#include <linux/capability.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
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

// The opener thread's own identity, taken when it starts: root's.
struct Own {
  uid_t user;
  gid_t group;
  std::vector<gid_t> groups;
  Capabilities capabilities;
};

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

class Opener {
 public:
  static Opener& Instance() {
    static Opener* opener = new Opener();  // never ended: its thread serves until the process ends
    return *opener;
  }

  bool Run(const Identity& identity, const std::function<void()>& work) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_idle.wait(hold, [this] { return m_work == nullptr; });
    m_identity = &identity;
    m_work = &work;
    m_done = false;
    m_wake.notify_all();
    m_idle.wait(hold, [this] { return m_done; });
    bool ran = m_ran;
    m_work = nullptr;
    m_idle.notify_all();
    return ran;
  }

 private:
  Opener() {
    // Signals go to the other threads: a handler never runs with another user's identity.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    std::thread([this] { Serve(); }).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  void Serve() {
    pthread_setname_np(pthread_self(), "opener");
    Own own;
    own.user = static_cast<uid_t>(syscall(SYS_setfsuid, -1));
    own.group = static_cast<gid_t>(syscall(SYS_setfsgid, -1));
    int count = getgroups(0, nullptr);
    own.groups.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
    if (count > 0 && getgroups(count, own.groups.data()) != count) own.groups.clear();
    bool known = GetCapabilities(&own.capabilities);
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      m_wake.wait(hold, [this] { return m_work != nullptr && !m_done; });
      m_ran = known && TakeOn(*m_identity, own);
      if (m_ran) (*m_work)();
      if (known) TakeBack(own);
      m_done = true;
      m_idle.notify_all();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  const Identity* m_identity = nullptr;
  const std::function<void()>* m_work = nullptr;
  bool m_done = false;
  bool m_ran = false;
};

}  // namespace

bool RunAsUser(uid_t user, const std::function<void()>& work) {
  if (user == 0 || user == geteuid() || geteuid() != 0) {
    work();
    return true;
  }
  Identity identity = IdentityOf(user);
  if (Opener::Instance().Run(identity, work)) return true;
  errno = EPERM;
  return false;
}

}  // namespace posix
}  // namespace platform
