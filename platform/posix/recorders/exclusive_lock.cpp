// Locks on the recorders' targets, and who holds one as the system's lock table and open files tell.
#include "platform/posix/recorders/exclusive_lock.h"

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
#include "platform/posix/process/messages.h"
#include "platform/posix/process/open_files.h"
#include "platform/posix/trust/trusted_path.h"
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

// Whether the target is locked with an flock (a drive's node, opened for reading only) or with an
// open-file-description lock (everything opened for writing).
bool UsesFlock(const RecorderTarget& target) { return target.kind == RecorderKind::kDrive; }

// Takes the lock on the open target; 0 or the errno (EAGAIN when another holder has it).
int Lock(const RecorderTarget& target, int fd) {
  if (UsesFlock(target)) return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // from the first byte to past the end, whatever the file grows to
  return fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
}

// A lock that stands in the way of ours, as far as this user may see it.
struct Holder {
  bool present = false;  // the lock table lists one
  pid_t pid = 0;         // its process; 0 when this user may not see which
  bool write = false;
};

// "fe:00:1234": how the lock table names a file.
std::string LockTableName(dev_t device, ino_t inode) {
  char name[64];
  snprintf(name, sizeof name, "%02x:%02x:%llu", major(device), minor(device),
           static_cast<unsigned long long>(inode));
  return name;
}

// One line of the lock table, "1: FLOCK  ADVISORY  WRITE 4711 fe:00:1234 0 EOF"; waiters ("1: -> FLOCK ...")
// hold nothing. False for a line that is neither.
bool ParseLock(const std::string& line, std::string* kind, bool* write, long* pid, std::string* where) {
  std::istringstream fields(line);
  std::string number, mode, access;
  if (!(fields >> number >> *kind) || *kind == "->") return false;
  if (!(fields >> mode >> access >> *pid >> *where)) return false;
  *write = access == "WRITE";
  return true;
}

// Who holds a lock of the kind ours would meet on the file with this device and inode: a holder of a write
// lock before one of a read lock.
Holder FindHolder(const RecorderTarget& target, dev_t device, ino_t inode) {
  std::string wanted = LockTableName(device, inode);
  std::ifstream table("/proc/locks");
  std::string line;
  Holder holder;
  bool ofd = false;
  while (std::getline(table, line)) {
    std::string kind, where;
    bool write = false;
    long pid = 0;
    if (!ParseLock(line, &kind, &write, &pid, &where) || where != wanted) continue;
    if (UsesFlock(target) ? kind != "FLOCK" : kind != "POSIX" && kind != "OFDLCK") continue;
    if (holder.present && (holder.write || !write)) continue;
    holder.present = true;
    holder.write = write;
    holder.pid = pid > 0 ? static_cast<pid_t>(pid) : 0;
    ofd = kind == "OFDLCK";
  }
  if (holder.present && holder.pid == 0 && ofd) holder.pid = OfdLockHolder(wanted);
  return holder;
}

// A process's name as the system keeps it: it may be any text its owner chose.
std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm", std::ios::binary);
  std::string name((std::istreambuf_iterator<char>(comm)), std::istreambuf_iterator<char>());
  if (!name.empty() && name.back() == '\n') name.pop_back();  // the line end the system adds
  if (name.empty()) return "process " + std::to_string(pid);
  return PrintableText(name, kOwnerBytes);
}

// Who holds what, for standard error.
std::string HolderText(const Holder& holder) {
  std::string lock = holder.write ? "a lock on it" : "a read lock on it";
  if (holder.pid == 0) return "a process of another user holds " + lock + " (this user may not see which)";
  struct stat process;
  bool known = stat(("/proc/" + std::to_string(holder.pid)).c_str(), &process) == 0;
  std::string user = !known                        ? std::string()
                     : process.st_uid == geteuid() ? " of this same user (" + UserName(process.st_uid) + ")"
                                                   : " of user " + UserName(process.st_uid);
  std::string text = "process " + std::to_string(holder.pid) + " (" + ProcessName(holder.pid) + ")" + user +
                     " holds " + lock;
  if (HasEndedButHeld(holder.pid))
    return text +
           ": it has ended, but a thread of it is still held up in the system (as by a file system that does "
           "not answer), and the lock goes only with it";
  if (!holder.write)
    text +=
        ": anyone who may read the file can take one; take read permission from others (chmod go-r) to "
        "keep them out";
  return text;
}

}  // namespace

ExclusiveLock::ExclusiveLock(const RecorderTarget& target) : m_target(target), m_savedName() {}

ExclusiveLock::~ExclusiveLock() { Release(); }

HRESULT ExclusiveLock::Acquire(const std::string& clientName) {
  if (!IsHeld()) {
    m_refusedBy.clear();
    for (int attempt = 1;; ++attempt) {
      TargetFile file;
      if (!OpenTarget(m_target, &file, &m_problem)) return S_OK;
      int error = Lock(m_target, file.fd);
      struct stat info;
      if (error == 0) {
        // A file its maker removed again, between this open and this lock, is no disc any more.
        if (fstat(file.fd, &info) == 0 && info.st_nlink == 0 && attempt < 3) continue;
        m_file.Take(&file);
        break;
      }
      if (error != EAGAIN && error != EACCES) return E_FAIL;
      // The holder is looked up at once: it may let go before the caller asks who had the lock. One that
      // let go already is no holder, and the lock is tried again.
      Holder holder;
      if (fstat(file.fd, &info) == 0) holder = FindHolder(m_target, info.st_dev, info.st_ino);
      if (!holder.present && attempt < 3) continue;
      if (holder.pid != 0) m_refusedBy = ProcessName(holder.pid);
      if (holder.present) ReportProblem(m_target.path + ": " + HolderText(holder));
      return E_IMAPI_RECORDER_LOCKED;
    }
    HeldLocks().push_back(this);
    prctl(PR_GET_NAME, m_savedName);
  }
  m_owner = clientName;
  // Other processes learn the holder's name from its process's own name, which only this process can set:
  // the client name stands there while the lock is held (the system keeps 15 bytes).
  prctl(PR_SET_NAME, clientName.substr(0, 15).c_str());
  return S_OK;
}

void ExclusiveLock::Release() {
  if (!IsHeld()) return;
  // Removed while the lock is still held: a run that opened the file meanwhile finds it gone once it has
  // the lock, and opens the path again.
  RemoveIfCreatedAndEmpty(m_file);
  m_file.Close();
  m_owner.clear();
  prctl(PR_SET_NAME, m_savedName);
  HeldLocks().erase(std::remove(HeldLocks().begin(), HeldLocks().end(), this), HeldLocks().end());
}

void ReleaseHeldLocks() {
  while (!HeldLocks().empty()) HeldLocks().back()->Release();
}

std::vector<std::pair<dev_t, ino_t>> HeldTargetFiles() {
  std::vector<std::pair<dev_t, ino_t>> files;
  for (ExclusiveLock* lock : HeldLocks()) {
    struct stat info;
    if (fstat(lock->TargetFd(), &info) == 0 && S_ISREG(info.st_mode))
      files.emplace_back(info.st_dev, info.st_ino);
  }
  return files;
}

std::string ExclusiveLock::Owner() {
  if (IsHeld()) return PrintableText(m_owner, kOwnerBytes);
  struct stat info;
  Holder holder;
  CheckTarget(m_target, &info);
  if (info.st_ino != 0) holder = FindHolder(m_target, info.st_dev, info.st_ino);
  // A holder that refused the last Acquire and has gone since is still the answer to the question that
  // follows a refusal, once.
  std::string refusedBy;
  refusedBy.swap(m_refusedBy);
  return holder.pid != 0 ? ProcessName(holder.pid) : refusedBy;
}

}  // namespace posix
}  // namespace platform
