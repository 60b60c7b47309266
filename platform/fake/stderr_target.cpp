// Standard error on /dev/null or on a pseudo-terminal, with dup2.
#include "platform/fake/stderr_target.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/fake/stderr_capture.h"

namespace platform {

StderrTarget::StderrTarget(Kind kind) : m_kind(kind), m_savedFd(-1), m_fileFd(-1), m_pTerminal(nullptr) {
  // A console is a pseudo-terminal that StderrCapture owns, so m_savedFd stays -1 and Finish takes
  // only its first branch.
  if (kind == kConsole) {
    m_pTerminal = new StderrCapture(true);
    return;
  }
  m_fileFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (m_fileFd < 0) throw std::runtime_error("no /dev/null");
  // Flushed first so text the C runtime still buffers reaches the old target, not the null device.
  fflush(stderr);
  m_savedFd = dup(STDERR_FILENO);
  dup2(m_fileFd, STDERR_FILENO);
}

StderrTarget::~StderrTarget() { Finish(); }

std::string StderrTarget::Finish() {
  // Each branch resets its guard, so the destructor's Finish after an explicit one just returns
  // the kept m_text.
  if (m_pTerminal != nullptr) {
    m_text = m_pTerminal->Finish();
    delete m_pTerminal;
    m_pTerminal = nullptr;
  }
  if (m_savedFd >= 0) {
    fflush(stderr);
    dup2(m_savedFd, STDERR_FILENO);
    close(m_savedFd);
    close(m_fileFd);
    m_savedFd = -1;
  }
  return m_text;
}

}  // namespace platform
