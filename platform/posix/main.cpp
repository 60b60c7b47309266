// The process entry on Linux: the UTF-8 arguments become UTF-16 and go to the program's wide entry point.
#include <stdio.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/entry.h"
#include "platform/posix/posix_classes.h"
#include "platform/utf8.h"

int main(int argc, char* argv[]) {
  // Each line reaches a pipe or file as it is printed, as it does a terminal: a run that ends by a signal,
  // or is watched by a script while it writes, shows how far it came.
  setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  std::vector<std::vector<WCHAR>> texts(static_cast<size_t>(argc));
  std::vector<WCHAR*> wideArgv(static_cast<size_t>(argc) + 1, nullptr);
  for (int i = 0; i < argc; ++i) {
    // Malformed bytes would become U+FFFD on the way in, so a path that is not UTF-8 would name another
    // file (or none): such an argument is refused here, where its bytes are still known. The check is the
    // one names inside the source folder pass.
    if (i > 0 && !platform::IsValidUtf8(argv[i], strlen(argv[i]))) {
      printf("Fatal Error: Argument %d is not valid UTF-8 text\r\n", i);
      return 1;
    }
    int units = MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, nullptr, 0);
    texts[i].assign(units > 0 ? units : 1, 0);
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, texts[i].data(), units);
    wideArgv[i] = texts[i].data();
  }
  platform::RegisterPosixClasses();
  return ProgramMain(argc, wideArgv.data());
}
