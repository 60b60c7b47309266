// Standard-output and standard-error capture with dup2 (standard error also onto a pseudo-terminal), and
// child processes with fork and exec.
#include "platform/fake/stdout_capture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/fake/stderr_capture.h"

namespace platform {

namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

int TempFile() {
  char name[] = "/tmp/morvadyn-capture-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  unlink(name);
  return fd;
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

}  // namespace

StdoutCapture::StdoutCapture() : m_savedFd(-1), m_fileFd(TempFile()) {
  fflush(stdout);
  m_savedFd = dup(1);
  dup2(m_fileFd, 1);
}

StdoutCapture::~StdoutCapture() { Finish(); }

std::string StdoutCapture::Finish() {
  if (m_savedFd < 0) return std::string();
  fflush(stdout);
  dup2(m_savedFd, 1);
  close(m_savedFd);
  m_savedFd = -1;
  lseek(m_fileFd, 0, SEEK_SET);
  std::string text = ReadAll(m_fileFd);
  close(m_fileFd);
  m_fileFd = -1;
  return text;
}

ProcessResult RunProcess(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  int outFd = TempFile();
  int errFd = TempFile();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int nullFd = open("/dev/null", O_RDONLY);
    dup2(nullFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ProcessResult result;
  lseek(outFd, 0, SEEK_SET);
  lseek(errFd, 0, SEEK_SET);
  result.out = ReadAll(outFd);
  result.err = ReadAll(errFd);
  close(outFd);
  close(errFd);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A terminal's output is drained while the test runs: its buffer is small, and a full one would block the
// writer.
StderrCapture::StderrCapture(bool terminal) : m_savedFd(-1), m_readFd(-1), m_bTerminal(terminal) {
  int target = -1;
  m_readFd = terminal ? OpenTerminal(&target) : TempFile();
  fflush(stderr);
  m_savedFd = dup(STDERR_FILENO);
  dup2(terminal ? target : m_readFd, STDERR_FILENO);
  if (terminal) {
    close(target);
    // Reads until no descriptor of the terminal's slave side is left open.
    m_reader = std::thread([this] { m_text = ReadAll(m_readFd); });
  }
}

StderrCapture::~StderrCapture() { Finish(); }

void StderrCapture::SetColumns(int columns) {
  if (!m_bTerminal) return;
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = columns == 0 ? 0 : 24;
  ioctl(m_readFd, TIOCSWINSZ, &size);
}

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
    m_text = ReadAll(m_readFd);
  }
  close(m_readFd);
  return m_text;
}

}  // namespace platform
