// The process entry on Linux: the UTF-8 arguments become UTF-16 and go to the program's wide entry point.
#include <stdio.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/entry.h"
#include "platform/posix/posix_classes.h"

int main(int argc, char* argv[]) {
  std::vector<std::vector<WCHAR>> texts(static_cast<size_t>(argc));
  std::vector<WCHAR*> wideArgv(static_cast<size_t>(argc) + 1, nullptr);
  for (int i = 0; i < argc; ++i) {
    int units = MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, nullptr, 0);
    texts[i].assign(units > 0 ? units : 1, 0);
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, texts[i].data(), units);
    wideArgv[i] = texts[i].data();
    // Malformed bytes become U+FFFD on the way in, so a path that is not UTF-8 would name another file
    // (or none): such an argument is refused here, where its bytes are still known.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wideArgv[i], -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> back(bytes > 0 ? static_cast<size_t>(bytes) : 1, 0);
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wideArgv[i], -1, back.data(), bytes, nullptr, nullptr);
    if (i > 0 && strcmp(back.data(), argv[i]) != 0) {
      printf("Fatal Error: Argument %d is not valid UTF-8 text\r\n", i);
      return 1;
    }
  }
  platform::RegisterPosixClasses();
  return ProgramMain(argc, wideArgv.data());
}
