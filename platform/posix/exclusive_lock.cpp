// Lock files for exclusive access, under /run/lock (or /tmp where that cannot be written).
#include "platform/posix/exclusive_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/imapi2.h"

namespace platform {
namespace posix {

namespace {

// One file per recorder, named by a hash of its unique id so any path length fits.
std::string LockPath(const std::string& uniqueId) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : uniqueId) hash = (hash ^ c) * 1099511628211ull;
  const char* folder = access("/run/lock", W_OK) == 0 ? "/run/lock" : "/tmp";
  char name[64];
  snprintf(name, sizeof name, "/morvadyn-%016llx.lock", static_cast<unsigned long long>(hash));
  return folder + std::string(name);
}

// The locks held by this process, for ReleaseHeldLocks. One thread takes and gives back locks.
std::vector<ExclusiveLock*>& HeldLocks() {
  static std::vector<ExclusiveLock*> locks;
  return locks;
}

int OpenLockFile(const std::string& path) {
  // Anyone may take a recorder's lock, so the file is made readable and writable by all.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) {
    fchmod(fd, 0666);
    return fd;
  }
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

}  // namespace

ExclusiveLock::ExclusiveLock(const std::string& uniqueId) : m_path(LockPath(uniqueId)), m_fd(-1) {}

ExclusiveLock::~ExclusiveLock() { Release(); }

HRESULT ExclusiveLock::Acquire(const std::string& clientName) {
  // The holder removes the lock file when it lets go, so a lock taken on a file that is no longer the one
  // at the path is worthless: take the new one.
  while (m_fd < 0) {
    int fd = OpenLockFile(m_path);
    if (fd < 0) return errno == EACCES ? E_ACCESSDENIED : E_FAIL;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      close(fd);
      return error == EWOULDBLOCK ? E_IMAPI_RECORDER_LOCKED : E_FAIL;
    }
    struct stat held;
    struct stat current;
    if (fstat(fd, &held) == 0 && stat(m_path.c_str(), &current) == 0 && held.st_dev == current.st_dev &&
        held.st_ino == current.st_ino) {
      m_fd = fd;
    } else {
      close(fd);
    }
  }
  if (std::find(HeldLocks().begin(), HeldLocks().end(), this) == HeldLocks().end())
    HeldLocks().push_back(this);
  m_owner = clientName;
  // The name is for other processes' eyes only; a lock file we cannot write still locks.
  if (ftruncate(m_fd, 0) == 0) {
    ssize_t written = pwrite(m_fd, clientName.data(), clientName.size(), 0);
    (void)written;
  }
  return S_OK;
}

void ExclusiveLock::Release() {
  if (m_fd < 0) return;
  // Removed while still held, so no lock files pile up and nobody can lock the removed one unnoticed.
  unlink(m_path.c_str());
  close(m_fd);
  m_fd = -1;
  m_owner.clear();
  HeldLocks().erase(std::remove(HeldLocks().begin(), HeldLocks().end(), this), HeldLocks().end());
}

void ReleaseHeldLocks() {
  while (!HeldLocks().empty()) HeldLocks().back()->Release();
}

std::string ExclusiveLock::Owner() const {
  if (m_fd >= 0) return m_owner;
  int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::string();
  std::string owner;
  // A shared lock we can take means no one holds the exclusive one.
  if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    flock(fd, LOCK_UN);
  } else {
    char text[256];
    ssize_t n = pread(fd, text, sizeof text, 0);
    if (n > 0) owner.assign(text, static_cast<size_t>(n));
  }
  close(fd);
  return owner;
}

}  // namespace posix
}  // namespace platform
