// Locks on the recorders' targets, and who holds one as the system's lock table tells.
#include "platform/posix/exclusive_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/imapi2.h"
#include "platform/utf8.h"

namespace platform {
namespace posix {

namespace {

// The most of a holder's name that is ever shown, as for client names.
const size_t kOwnerBytes = 63;

// The locks held by this process, for ReleaseHeldLocks. One thread takes and gives back locks.
std::vector<ExclusiveLock*>& HeldLocks() {
  static std::vector<ExclusiveLock*> locks;
  return locks;
}

// The process that holds an flock on the file with this device and inode, from /proc/locks: lines such as
// "1: FLOCK  ADVISORY  WRITE 4711 fd:01:1234 0 EOF"; waiters are listed with "->" and hold nothing.
pid_t LockHolder(dev_t device, ino_t inode) {
  std::ifstream table("/proc/locks");
  char wanted[64];
  snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device),
           static_cast<unsigned long long>(inode));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string number, type, mode, access, where;
    long pid = 0;
    if (!(fields >> number >> type) || type == "->" || type != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> where)) continue;
    if (where == wanted && pid > 0) return static_cast<pid_t>(pid);
  }
  return 0;
}

// A process's name as the system keeps it: it may be any text its owner chose.
std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm", std::ios::binary);
  std::string name((std::istreambuf_iterator<char>(comm)), std::istreambuf_iterator<char>());
  if (!name.empty() && name.back() == '\n') name.pop_back();  // the line end the system adds
  if (name.empty()) return "process " + std::to_string(pid);
  return PrintableText(name, kOwnerBytes);
}

}  // namespace

ExclusiveLock::ExclusiveLock(const RecorderTarget& target) : m_target(target), m_savedName() {}

ExclusiveLock::~ExclusiveLock() { Release(); }

HRESULT ExclusiveLock::Acquire(const std::string& clientName) {
  if (!IsHeld()) {
    TargetFile file;
    if (!OpenTarget(m_target, &file, &m_problem)) return S_OK;
    int fd = file.fd;
    m_refusedBy.clear();
    // The holder is looked up at once: it may let go before the caller asks who had the lock. One that
    // let go already is no holder, and the lock is tried again.
    for (int attempt = 1; flock(fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
      int error = errno;
      struct stat info;
      pid_t holder = error == EWOULDBLOCK && fstat(fd, &info) == 0 ? LockHolder(info.st_dev, info.st_ino) : 0;
      if (error != EWOULDBLOCK || holder != 0 || attempt == 3) {
        if (holder != 0) m_refusedBy = ProcessName(holder);
        return error == EWOULDBLOCK ? E_IMAPI_RECORDER_LOCKED : E_FAIL;
      }
    }
    m_file.Take(&file);
    HeldLocks().push_back(this);
    prctl(PR_GET_NAME, m_savedName);
  }
  m_owner = clientName;
  // Other processes learn the holder's name from the lock table and the process's own name, which only
  // this process can set: the client name stands there while the lock is held (the system keeps 15 bytes).
  prctl(PR_SET_NAME, clientName.substr(0, 15).c_str());
  return S_OK;
}

void ExclusiveLock::Release() {
  if (!IsHeld()) return;
  m_file.Close();
  m_owner.clear();
  prctl(PR_SET_NAME, m_savedName);
  HeldLocks().erase(std::remove(HeldLocks().begin(), HeldLocks().end(), this), HeldLocks().end());
}

void ReleaseHeldLocks() {
  while (!HeldLocks().empty()) HeldLocks().back()->Release();
}

std::string ExclusiveLock::Owner() {
  if (IsHeld()) return PrintableText(m_owner, kOwnerBytes);
  struct stat info;
  CheckTarget(m_target, &info);
  pid_t holder = info.st_ino != 0 ? LockHolder(info.st_dev, info.st_ino) : 0;
  // A holder that refused the last Acquire and has gone since is still the answer to the question that
  // follows a refusal, once.
  std::string refusedBy;
  refusedBy.swap(m_refusedBy);
  return holder != 0 ? ProcessName(holder) : refusedBy;
}

}  // namespace posix
}  // namespace platform
