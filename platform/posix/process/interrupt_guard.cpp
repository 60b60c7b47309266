// Signal handlers that note an interrupting signal for the operation in progress, and the watch over work
// that runs on a thread of its own.
#include "platform/posix/process/interrupt_guard.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/posix/recorders/exclusive_lock.h"

namespace platform {
namespace posix {

namespace {

// SIGPIPE: standard output or error to a reader that went away, as when a script's pipe closes.
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
const size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Lock-free, so the handler may set it and any thread read it.
std::atomic<int> g_signal{0};
struct sigaction g_saved[kSignalCount];

// How often a thread that watches work looks for a noted signal: well within the 0.2 s a user waits.
const useconds_t kWatchMicroseconds = 10000;

// The stack of a watched thread when the process has no limit on its own (the system's default for threads
// is 2 MiB then).
const size_t kWatchedStackBytes = 8 << 20;

void NoteSignal(int signal) { g_signal = signal; }

// Work on a thread of its own, and whether it is done.
struct Watched {
  const std::function<void()>* work;
  const char* name;
  std::atomic<bool> done;
};

void* RunWork(void* argument) {
  Watched* watched = static_cast<Watched*>(argument);
  // The signals go to the watching thread, so that no system call of the work's is broken off by one.
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : kSignals) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  pthread_setname_np(pthread_self(), watched->name);
  (*watched->work)();
  watched->done = true;
  return nullptr;
}

// Whether the signal, when raised again, ends the process: its handler before the guard's is the default.
bool EndsProcess(int signal) {
  for (size_t i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) return g_saved[i].sa_handler == SIG_DFL;
  return false;
}

}  // namespace

InterruptGuard::InterruptGuard() : m_bActive(true) {
  g_signal = 0;
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], &action, &g_saved[i]);
    // A signal the process was told to ignore stays ignored.
    if (g_saved[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &g_saved[i], nullptr);
  }
}

InterruptGuard::~InterruptGuard() { Finish(); }

bool InterruptGuard::Interrupted() const { return g_signal != 0; }

void InterruptGuard::RunWatched(const char* name, const std::function<void()>& work) {
  Watched watched{&work, name, {false}};
  // As much stack as this thread has: libisofs lays out deep trees by recursion, and the walk's depth limit
  // is reckoned from the stack limit.
  struct rlimit stack;
  size_t bytes = kWatchedStackBytes;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur > bytes)
    bytes = static_cast<size_t>(stack.rlim_cur);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  bool started = pthread_create(&thread, &attributes, RunWork, &watched) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    work();
    return;
  }
  while (!watched.done) {
    if (m_bActive && Interrupted() && EndsProcess(g_signal)) Finish();  // does not return
    usleep(kWatchMicroseconds);
  }
  pthread_join(thread, nullptr);
}

int InterruptGuard::RunInProcess(const std::function<int()>& work, std::initializer_list<int> keep) const {
  std::vector<int> open(keep);
  std::sort(open.begin(), open.end());
  pid_t child = fork();
  if (child < 0) return work();
  if (child == 0) {
    // Nothing else: a pipe or terminal held open would keep its reader waiting for this process.
    unsigned from = 0;
    for (int fd : open) {
      if (fd < 0) continue;
      if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
      from = static_cast<unsigned>(fd) + 1;
    }
    close_range(from, ~0U, 0);
    _exit(work() & 0xff);
  }
  for (;;) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
    if (done < 0 && errno != EINTR) return EIO;
    if (Interrupted()) return -1;
    usleep(kWatchMicroseconds);
  }
}

void InterruptGuard::Finish() {
  if (!m_bActive) return;
  m_bActive = false;
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_saved[i], nullptr);
  int signal = g_signal;
  g_signal = 0;
  if (signal == 0) return;
  // The lines printed so far are the user's only account of how far the write came.
  fflush(stdout);
  // The recorder is still held by the caller's caller; its lock must not outlive the process, nor the
  // empty image file it made.
  ReleaseHeldLocks();
  // A progress line drawn on a terminal is cleared, so that the shell's prompt starts a clean line; then
  // one line says why the run ends here, with the exit status the shell will show (128 and the signal).
  const char* name = signal == SIGINT    ? "SIGINT"
                     : signal == SIGTERM ? "SIGTERM"
                     : signal == SIGHUP  ? "SIGHUP"
                                         : "SIGPIPE";
  char line[96];
  int length = snprintf(line, sizeof line, "%smorvadyn: stopped by %s (exit status %d)\n",
                        isatty(STDERR_FILENO) ? "\r\x1b[K" : "", name, 128 + signal);
  if (length > 0 && write(STDERR_FILENO, line, static_cast<size_t>(length)) < 0) {
    // Nothing more can be done for standard error that cannot be written.
  }
  raise(signal);
}

}  // namespace posix
}  // namespace platform
