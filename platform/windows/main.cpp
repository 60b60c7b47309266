// The process entry on Windows: the system hands over the arguments as UTF-16, and standard output is set up
// to carry the program's lines exactly and at once.
#include <stdio.h>

#include "platform/entry.h"
#include "platform/windows/standard_output.h"

namespace {

// An argument with an unpaired surrogate (a name NTFS allows) would reach the program as U+FFFD and name
// another file, or none: it is refused while its units are still known.
bool IsValidUnicode(const wchar_t* text) {
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr) > 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  platform::PrepareStandardOutput();
  for (int i = 1; i < argc; ++i) {
    if (!IsValidUnicode(argv[i])) {
      printf("Fatal Error: Argument %d is not valid Unicode text\r\n", i);
      return 1;
    }
  }
  // The lines go out as the program's UTF-8 bytes, as on Linux; the console's code page is left alone, and
  // text from outside reaches a console as UTF-16 (platform::WriteText).
  return ProgramMain(argc, argv);
}
