// Reasons on standard error: text that may come from outside (a path, a volume name) is shown printable only.
#include "disc/reason.h"

#include <cstdio>

#include "platform/utf8.h"

void PrintReason(const std::string& text) {
  fflush(stdout);
  fprintf(stderr, "morvadyn: %s\n", platform::PrintableText(text, 2048).c_str());
  fflush(stderr);
}
