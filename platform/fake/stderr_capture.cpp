// The standard-error capture. A terminal's output is drained while the test runs: its buffer is small,
// and a full one would block the writer.
#include "platform/fake/stderr_capture.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace platform {

namespace {

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// The master side of a new raw pseudo-terminal, and its slave side in *slave.
int OpenTerminal(int* slave) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    throw std::runtime_error("no pseudo-terminal");
  *slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (*slave < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  // Raw: bytes arrive as written, with no line ends added.
  struct termios mode;
  tcgetattr(*slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(*slave, TCSANOW, &mode);
  return master;
}

int OpenTempFile() {
  char name[] = "/tmp/morvadyn-stderr-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  unlink(name);
  return fd;
}

}  // namespace

StderrCapture::StderrCapture(bool terminal) : m_savedFd(-1), m_readFd(-1), m_bTerminal(terminal) {
  int target = -1;
  m_readFd = terminal ? OpenTerminal(&target) : OpenTempFile();
  fflush(stderr);
  m_savedFd = dup(STDERR_FILENO);
  dup2(terminal ? target : m_readFd, STDERR_FILENO);
  if (terminal) {
    close(target);
    // Reads until no descriptor of the terminal's slave side is left open.
    m_reader = std::thread([this] { m_text = ReadToEnd(m_readFd); });
  }
}

StderrCapture::~StderrCapture() { Finish(); }

std::string StderrCapture::Finish() {
  if (m_savedFd < 0) return m_text;
  fflush(stderr);
  dup2(m_savedFd, STDERR_FILENO);
  close(m_savedFd);
  m_savedFd = -1;
  if (m_bTerminal) {
    m_reader.join();
  } else {
    lseek(m_readFd, 0, SEEK_SET);
    m_text = ReadToEnd(m_readFd);
  }
  close(m_readFd);
  return m_text;
}

}  // namespace platform
