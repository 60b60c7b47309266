// Holds off SIGINT, SIGTERM, SIGHUP and SIGPIPE during the build of an image, a write or an erase, so the
// operation can be stopped cleanly (the walk ended, the drive cancelled, a half-written image emptied) before
// the process ends by the signal.
#pragma once

#include <functional>
#include <initializer_list>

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

  /// True once one of the signals arrived. Any thread may ask.
  bool Interrupted() const;
  /// Runs work on a thread of its own, named name (as ps and top show threads), while this thread watches
  /// for the signals: work that only reads and builds in memory (the walk of a source tree, the layout of
  /// an image), which the process may end in the middle of. On a signal that would end the process, it ends
  /// at once, as Finish does, without waiting for work to come to a point where it notices; otherwise this
  /// returns when work does.
  void RunWatched(const char* name, const std::function<void()>& work);
  /// Runs work in a process of its own, a fork of this one with only the descriptors in keep left open,
  /// while this one watches for the signals: work that may be held up in the system for long (a flush of
  /// gigabytes) and may finish alone. Returns what work returned (0 to 255), or -1 once a signal came (the
  /// process goes on without this one waiting). Without a process, work runs here.
  int RunInProcess(const std::function<int()>& work, std::initializer_list<int> keep) const;
  /// Restores the previous handlers, then, if a signal was noted: flushes standard output, gives back the
  /// locks this process holds, clears a progress line drawn on a terminal (standard error) so that the
  /// shell's prompt does not land on it, and raises the signal again so the process ends as it would have
  /// without the guard. Call it after cleaning up; later calls do nothing.
  void Finish();

 private:
  bool m_bActive;
};

}  // namespace posix
}  // namespace platform
