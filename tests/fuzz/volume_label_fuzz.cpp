// CleanVolumeLabel keeps exactly the bytes A-Z a-z 0-9 _ of its input, upper-cased.
#include <cstdlib>
#include <string>

#include "support/volume_label.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  input = input.c_str();  // the label is a NUL-terminated text
  CUtf8String label = CleanVolumeLabel(input.c_str());
  std::string want;
  for (char c : input) {
    if (c >= 'a' && c <= 'z')
      want.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      want.push_back(c);
  }
  if (label.GetLength() != static_cast<int>(want.size()) || want != label.GetText()) std::abort();
  for (int i = 0; i < label.GetLength(); ++i) {
    char c = label.GetText()[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) std::abort();
  }
  return 0;
}
