// Stop requests from the console: a control handler that passes Ctrl+C, Ctrl+Break and the console's
// closing on to the program instead of ending the process at once.
#include <atomic>

#include "platform/system.h"

namespace platform {

namespace {

std::atomic<bool (*)(bool)> g_onStop{nullptr};

// The system calls this on a thread it makes for the purpose; returning TRUE keeps the process going for
// Ctrl+C and Ctrl+Break, while after a closing console the system ends the process once this returns.
BOOL WINAPI OnControl(DWORD type) {
  bool (*onStop)(bool) = g_onStop.load();
  if (onStop == nullptr) return FALSE;
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return onStop(false) ? TRUE : FALSE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return onStop(true) ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool WatchStopRequests(bool (*onStop)(bool closing)) {
  // Without a console no such request can come.
  if (GetConsoleWindow() == nullptr) return false;
  g_onStop.store(onStop);
  if (SetConsoleCtrlHandler(OnControl, TRUE)) return true;
  g_onStop.store(nullptr);
  return false;
}

void UnwatchStopRequests() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  g_onStop.store(nullptr);
}

}  // namespace platform
