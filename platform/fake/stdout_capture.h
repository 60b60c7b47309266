// Test support: captures what the process writes to standard output, and runs a program as a child.
#pragma once

#include <string>
#include <vector>

namespace platform {

/// Redirects file descriptor 1 into a temporary file until Finish (or destruction).
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  /// Restores standard output and returns every byte written meanwhile.
  std::string Finish();

 private:
  int m_savedFd;
  int m_fileFd;
};

struct ProcessResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int exitCode;     // the exit status, or 128 + signal number when a signal ended it
};

/// Runs path with args (argv[0] is path) and the extra environment entries ("NAME=value"), standard input
/// empty, and waits for it.
ProcessResult RunProcess(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});

#ifdef _WIN32
/// A binary file in the temporary folder that the system deletes when it is closed (its name begins with
/// prefix); throws when none can be made. Binary, because the program's own entry writes its lines in
/// binary mode too: the bytes captured are the bytes it prints.
int TemporaryCaptureFile(const wchar_t* prefix);

/// RunProcess with UTF-16 arguments, which can carry what no UTF-8 text can (an unpaired surrogate). Each
/// argument is quoted, unless quoted is false: then the command line is the arguments joined by blanks,
/// as typed at a prompt, for the child's runtime to split by the system's rules.
ProcessResult RunProcessWide(const std::wstring& path, const std::vector<std::wstring>& args,
                             bool quoted = true);
#endif

}  // namespace platform
