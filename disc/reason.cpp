// Reasons on standard error: text that may come from outside (a path, a volume name) is shown printable only.
#include "disc/reason.h"

#include <cstdio>

#include "platform/system.h"
#include "platform/utf8.h"

void PrintReason(const std::string& text) {
  fflush(stdout);
  // A console takes it as UTF-16, so a path's letters show whatever its code page.
  platform::WriteText(stderr, "morvadyn: " + platform::PrintableText(text, 2048) + "\n");
}
