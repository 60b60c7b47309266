// Standard output in binary mode and unbuffered, for the Windows process entry.
#include "platform/windows/standard_output.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace platform {

void PrepareStandardOutput() {
  fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  setvbuf(stdout, nullptr, _IONBF, 0);
}

}  // namespace platform
