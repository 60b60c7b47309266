// Holds off SIGINT, SIGTERM and SIGHUP during the build of an image, a write or an erase, so the operation
// can be stopped cleanly (the walk ended, the drive cancelled, a half-written image emptied) before the
// process ends by the signal.
#pragma once

namespace platform {
namespace posix {

class InterruptGuard {
 public:
  /// Installs handlers that only note the signal.
  InterruptGuard();
  /// Same as Finish.
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  /// True once one of the signals arrived.
  bool Interrupted() const;
  /// Restores the previous handlers, then flushes standard output and raises the noted signal again so
  /// the process ends as it would have without the guard. Call it after cleaning up; later calls do
  /// nothing.
  void Finish();

 private:
  bool m_bActive;
};

}  // namespace posix
}  // namespace platform
