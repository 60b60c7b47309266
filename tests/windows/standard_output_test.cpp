// Standard output as the Windows entry sets it up: binary, and without a buffer, so that a pipe or a file
// receives each line as it is printed. Wine's C runtime writes every printf through at once whatever the
// buffering, so the mode itself is what is checked here; the bytes are checked as a real system would see
// them too.
#include "platform/windows/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <stdio.h>

#include <string>

#include "platform/fake/stdout_capture.h"

namespace {

TEST(StandardOutputTest, IsBinaryAndUnbuffered) {
  platform::PrepareStandardOutput();
  EXPECT_NE(0, stdout->_flag & _IONBF) << "standard output keeps a buffer";
  EXPECT_EQ(_O_BINARY, _setmode(_fileno(stdout), _O_BINARY)) << "standard output is in text mode";

  // A line is in the file as soon as printf returns, before anything flushes it.
  platform::StdoutCapture capture;
  printf("-Burning media...\r\n");
  int fd = _dup(1);
  char buffer[64] = {};
  _lseek(fd, 0, SEEK_SET);
  int n = _read(fd, buffer, sizeof buffer);
  _close(fd);
  EXPECT_EQ("-Burning media...\r\n", std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0));
  capture.Finish();
}

}  // namespace
