// Exclusive access to a recorder: a lock file other processes see, keyed by the recorder's unique id,
// held with flock (so it dies with its process), holding the owner's client name, removed on release.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace platform {
namespace posix {

class ExclusiveLock {
 public:
  /// A lock for the recorder with this unique id; nothing is held yet.
  explicit ExclusiveLock(const std::string& uniqueId);
  /// Releases the lock if held.
  ~ExclusiveLock();
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  /// Takes the lock under clientName: S_OK (also when this object already holds it, the name is then
  /// replaced), E_IMAPI_RECORDER_LOCKED when another holder has it (another process or another recorder
  /// object), E_ACCESSDENIED or E_FAIL when the lock file cannot be used.
  HRESULT Acquire(const std::string& clientName);
  /// Gives the lock back; nothing happens when it is not held.
  void Release();
  bool IsHeld() const { return m_fd >= 0; }
  /// The client name of the current holder, ours included; empty when nobody holds the lock.
  std::string Owner() const;

 private:
  std::string m_path;
  int m_fd;
  std::string m_owner;
};

/// Gives back every lock this process holds; for a process about to end by a signal, which would leave
/// their files behind.
void ReleaseHeldLocks();

}  // namespace posix
}  // namespace platform
