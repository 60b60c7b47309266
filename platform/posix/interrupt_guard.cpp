// Signal handlers that note an interrupting signal for the write loop.
#include "platform/posix/interrupt_guard.h"

#include <signal.h>
#include <stdio.h>

#include "platform/posix/exclusive_lock.h"

namespace platform {
namespace posix {

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t g_signal = 0;
struct sigaction g_saved[sizeof kSignals / sizeof kSignals[0]];

void NoteSignal(int signal) { g_signal = signal; }

}  // namespace

InterruptGuard::InterruptGuard() : m_bActive(true) {
  g_signal = 0;
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &action, &g_saved[i]);
    // A signal the process was told to ignore stays ignored.
    if (g_saved[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &g_saved[i], nullptr);
  }
}

InterruptGuard::~InterruptGuard() { Finish(); }

bool InterruptGuard::Interrupted() const { return g_signal != 0; }

void InterruptGuard::Finish() {
  if (!m_bActive) return;
  m_bActive = false;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    sigaction(kSignals[i], &g_saved[i], nullptr);
  int signal = g_signal;
  g_signal = 0;
  if (signal == 0) return;
  // The lines printed so far are the user's only account of how far the write came.
  fflush(stdout);
  // The recorder is still held by the caller's caller; its lock file must not outlive the process.
  ReleaseHeldLocks();
  raise(signal);
}

}  // namespace posix
}  // namespace platform
