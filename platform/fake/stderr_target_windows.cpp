// Standard error on NUL or on the process's console, with _dup2 and SetStdHandle.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include <stdexcept>

#include "platform/fake/stderr_target.h"
#include "platform/fake/stdout_capture.h"
#include "platform/wintypes.h"

namespace platform {

StderrTarget::StderrTarget(Kind kind) : m_kind(kind), m_savedFd(-1), m_fileFd(-1), m_pTerminal(nullptr) {
  DWORD mode = 0;
  if (kind == kConsole && !GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
    throw std::runtime_error("standard error is no console: run the console tests on a terminal");
  m_fileFd = kind == kConsole ? TemporaryCaptureFile(L"mve") : _wopen(L"NUL", _O_WRONLY | _O_BINARY);
  if (m_fileFd < 0) throw std::runtime_error("NUL not opened");
  fflush(stderr);
  m_savedFd = _dup(2);
  _dup2(m_fileFd, 2);
  // The system's handle is set by hand: NUL's, or for a console the console's own, kept by the saved
  // descriptor, so that the program sees a console while the bytes it writes go to the file.
  SetStdHandle(STD_ERROR_HANDLE, kind == kConsole ? reinterpret_cast<HANDLE>(_get_osfhandle(m_savedFd))
                                                  : reinterpret_cast<HANDLE>(_get_osfhandle(2)));
}

StderrTarget::~StderrTarget() { Finish(); }

std::string StderrTarget::Finish() {
  if (m_savedFd < 0) return m_text;
  fflush(stderr);
  _dup2(m_savedFd, 2);
  _close(m_savedFd);
  m_savedFd = -1;
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
  if (m_kind == kConsole) {
    char buffer[4096];
    _lseek(m_fileFd, 0, SEEK_SET);
    for (int n; (n = _read(m_fileFd, buffer, sizeof buffer)) > 0;)
      m_text.append(buffer, static_cast<size_t>(n));
  }
  _close(m_fileFd);
  m_fileFd = -1;
  return m_text;
}

}  // namespace platform
