// Standard-output capture with _dup2 into a binary temporary file, and child processes with _wspawnv, for the
// test suites built for Windows.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <stdexcept>

#include "platform/fake/stderr_capture.h"
#include "platform/fake/stdout_capture.h"
#include "platform/wintypes.h"

namespace platform {

namespace {

// Rewinds the descriptor itself, so callers need not seek first.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  _lseek(fd, 0, SEEK_SET);
  // Reads until _read gives 0 at the end or -1 on an error, so a failed read ends the text early
  // without throwing.
  for (;;) {
    int n = _read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

std::wstring Wide(const std::string& text) {
  // A length of -1 makes the count include the terminating null; for "é" (two UTF-8 bytes) units
  // is 2, the buffer holds one character and the null, and the resize below drops the null.
  int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  // When conversion fails, units is 0 and the one-character buffer is left, which the resize then
  // empties, so a bad string becomes an empty one.
  std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], units);
  wide.resize(wide.size() - 1);
  return wide;
}

}  // namespace

int TemporaryCaptureFile(const wchar_t* prefix) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  // With a unique number of 0, GetTempFileNameW creates the file so that its name is reserved;
  // _wopen below opens that same file.
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, prefix, 0, name) == 0)
    throw std::runtime_error("no temporary file name");
  // _O_TEMPORARY deletes the file when the last descriptor on it closes, and _O_TRUNC empties it.
  int fd = _wopen(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_TRUNC, _S_IREAD | _S_IWRITE);
  if (fd < 0) throw std::runtime_error("temporary file not opened");
  return fd;
}

// The file is made in the initialiser list, so when it fails the constructor throws before
// standard output is touched.
StdoutCapture::StdoutCapture() : m_savedFd(-1), m_fileFd(TemporaryCaptureFile(L"mvd")) {
  fflush(stdout);
  m_savedFd = _dup(1);
  _dup2(m_fileFd, 1);
}

StdoutCapture::~StdoutCapture() { Finish(); }

std::string StdoutCapture::Finish() {
  // A second Finish returns an empty string, unlike StderrCapture, which keeps its text in m_text.
  if (m_savedFd < 0) return std::string();
  fflush(stdout);
  _dup2(m_savedFd, 1);
  _close(m_savedFd);
  m_savedFd = -1;
  std::string text = ReadAll(m_fileFd);
  _close(m_fileFd);
  m_fileFd = -1;
  return text;
}

// Only into a file: a headless Wine has no console to stand in for a terminal.
StderrCapture::StderrCapture(bool terminal) : m_savedFd(-1), m_readFd(-1), m_bTerminal(terminal) {
  // Throws before any file is opened or descriptor duplicated, so nothing needs restoring.
  if (terminal) throw std::runtime_error("no terminal to capture standard error on");
  m_readFd = TemporaryCaptureFile(L"mvd");
  fflush(stderr);
  m_savedFd = _dup(2);
  _dup2(m_readFd, 2);
}

StderrCapture::~StderrCapture() { Finish(); }

std::string StderrCapture::Finish() {
  if (m_savedFd < 0) return m_text;
  fflush(stderr);
  _dup2(m_savedFd, 2);
  _close(m_savedFd);
  m_savedFd = -1;
  m_text = ReadAll(m_readFd);
  _close(m_readFd);
  m_readFd = -1;
  return m_text;
}

// The child inherits standard output and error while they point at temporary files. _wspawnv joins the
// arguments with blanks as they are.
ProcessResult RunProcessWide(const std::wstring& path, const std::vector<std::wstring>& args, bool quoted) {
  int outFd = TemporaryCaptureFile(L"mvd");
  int errFd = TemporaryCaptureFile(L"mvd");
  std::vector<std::wstring> pieces;
  // pieces owns the argument strings, so the pointers in argv stay valid until the spawn returns.
  for (const std::wstring& arg : args) pieces.push_back(quoted ? L"\"" + arg + L"\"" : arg);
  std::vector<const wchar_t*> argv;
  for (const std::wstring& arg : pieces) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  fflush(stdout);
  fflush(stderr);
  // The parent's own descriptors are copied so they can be put back once the child, which inherits
  // 1 and 2, has finished.
  int savedOut = _dup(1);
  int savedErr = _dup(2);
  _dup2(outFd, 1);
  _dup2(errFd, 2);
  // _P_WAIT blocks until the child ends and returns its exit code, or -1 when the program could
  // not be started.
  intptr_t status = _wspawnv(_P_WAIT, path.c_str(), argv.data());
  _dup2(savedOut, 1);
  _dup2(savedErr, 2);
  _close(savedOut);
  _close(savedErr);

  ProcessResult result;
  result.out = ReadAll(outFd);
  result.err = ReadAll(errFd);
  _close(outFd);
  _close(errFd);
  // A failed start is reported as 127, the code the Linux child gives with _exit(127) when execv
  // fails.
  result.exitCode = status < 0 ? 127 : static_cast<int>(status);
  return result;
}

// The child inherits the environment while it holds the extra entries; it is put back afterwards.
ProcessResult RunProcess(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  // Each name's previous value is kept; a name that was unset is kept as an empty string, and
  // _wputenv_s with an empty value removes the variable, so it ends unset again.
  std::vector<std::pair<std::wstring, std::wstring>> savedEnv;
  for (const std::string& entry : env) {
    std::wstring wide = Wide(entry);
    // An entry with no '=' takes the whole entry as the name and sets an empty value, which
    // removes the variable for the child.
    size_t equals = wide.find(L'=');
    std::wstring name = wide.substr(0, equals);
    const wchar_t* old = _wgetenv(name.c_str());
    savedEnv.emplace_back(name, old != nullptr ? old : L"");
    _wputenv_s(name.c_str(), equals == std::wstring::npos ? L"" : wide.c_str() + equals + 1);
  }
  std::vector<std::wstring> wideArgs;
  for (const std::string& arg : args) wideArgs.push_back(Wide(arg));
  ProcessResult result = RunProcessWide(Wide(path), wideArgs);
  // Restored in the order set, after the child has ended; a name given twice in env is restored
  // first to its own earlier value, then to the one before that.
  for (const auto& entry : savedEnv) _wputenv_s(entry.first.c_str(), entry.second.c_str());
  return result;
}

}  // namespace platform
