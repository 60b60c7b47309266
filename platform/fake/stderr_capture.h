// Test support: standard error pointed at a terminal (a pseudo-terminal) or at a file, and what is
// written to it collected.
#pragma once

#include <string>
#include <thread>

namespace platform {

/// Points file descriptor 2 at a new pseudo-terminal in raw mode (terminal true; not on Windows) or at a
/// temporary file until Finish (or destruction).
class StderrCapture {
 public:
  explicit StderrCapture(bool terminal);
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  /// Restores standard error and returns every byte written to it meanwhile.
  std::string Finish();
  /// Gives the terminal a width of columns (0: a terminal that does not know its size, as a new one).
  void SetColumns(int columns);

 private:
  int m_savedFd;
  int m_readFd;  // the terminal's master side, or the file
  bool m_bTerminal;
  std::string m_text;
  std::thread m_reader;
};

}  // namespace platform
