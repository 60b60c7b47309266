// Test support: standard error sent where a user may send it, the null device or a console, with what the
// program draws on the console read back.
#pragma once

#include <string>

namespace platform {

class StderrCapture;

/// Points standard error (the system's handle and the C runtime's descriptor alike) at the null device
/// or at a console until Finish (or destruction). On Linux the console is a new pseudo-terminal. On
/// Windows it is the console the process was started on, which a headless Wine lends only to a program
/// started on a terminal: there the handle stays the console, so the program sees one, and the bytes it
/// writes to the descriptor go to a file to be read back exactly.
class StderrTarget {
 public:
  enum Kind { kNullDevice, kConsole };
  explicit StderrTarget(Kind kind);
  ~StderrTarget();
  StderrTarget(const StderrTarget&) = delete;
  StderrTarget& operator=(const StderrTarget&) = delete;
  /// Restores standard error; returns the bytes written to the console (empty for the null device).
  std::string Finish();

 private:
  Kind m_kind;
  int m_savedFd;
  int m_fileFd;
  StderrCapture* m_pTerminal;  // Linux's console, owned; null on Windows
  std::string m_text;
};

}  // namespace platform
