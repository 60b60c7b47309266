// The process entry on Linux: the UTF-8 arguments become UTF-16 and go to the program's wide entry point.
#include <cstddef>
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
  }
  platform::RegisterPosixClasses();
  return wmain(argc, wideArgv.data());
}
