// Random argument vectors: the list holds every argument, and FindOption / GetOptionArgument agree with a
// naive reference.
#include <cstdlib>
#include <string>
#include <vector>

#include "support/string_list.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::string Unquote(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '"') out.push_back(c);
  return out;
}

// Lowers ASCII A-Z only. All other bytes, including UTF-8 lead and trail bytes, must match exactly
// for two texts to count as equal.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Strips tabs, newlines, carriage returns and spaces from both ends only, so an all-blank option
// yields an empty key. For example, " /Vol\t" becomes "/Vol", which then matches "/vol" ignoring
// case.
std::string Key(const std::string& option) {
  const char* blanks = "\t\n\r ";
  size_t first = option.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  size_t last = option.find_last_not_of(blanks);
  return option.substr(first, last - first + 1);
}

std::vector<WCHAR> Widen(const std::string& text) {
  // Passing -1 makes the count include the terminating NUL. The vector keeps at least one zero
  // unit, so data() is still an empty text if conversion fails.
  int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::vector<WCHAR> wide(static_cast<size_t>(units > 0 ? units : 1), 0);
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), units);
  return wide;
}

std::string Narrow(const std::vector<WCHAR>& wide) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, &text[0], bytes, nullptr, nullptr);
  // Drops the NUL that the conversion writes. The expected text is therefore the round trip of
  // each argument, not the fuzzer's raw bytes, so invalid UTF-8 is compared after the converter
  // has replaced it.
  text.resize(std::strlen(text.c_str()));
  return text;
}

const char* const kOptions[] = {"/write", "/vol",   "/finalize", "/close",
                                "/erase", "/eject", "/noheader", " /Vol\t"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  std::vector<std::vector<WCHAR>> wide;
  std::vector<std::string> expected;  // each argument as the list must hold it
  // Between 1 and 24 arguments.
  int argc = 1 + in.Byte() % 24;
  for (int i = 0; i < argc; ++i) {
    std::string arg = in.Text();
    // About one argument in four is swapped for a known option, so matches happen often. This
    // branch consumes one more byte for the choice.
    if (in.Byte() % 4 == 0) arg = kOptions[in.Byte() % 8];
    wide.push_back(Widen(arg));
    expected.push_back(Narrow(wide.back()));
  }
  std::vector<WCHAR*> argv;
  for (auto& w : wide) argv.push_back(w.data());
  // The vector ends with a null pointer, as a C argv does. The list is still told the count
  // explicitly.
  argv.push_back(nullptr);
  CStringList list(argc, argv.data());
  if (list.GetCount() != argc) std::abort();
  for (int i = 0; i < argc; ++i)
    if (expected[i] != list.ItemAt(i)->GetText()) std::abort();

  std::string option = in.Byte() % 2 ? std::string(kOptions[in.Byte() % 8]) : in.Text();
  std::string key = Key(option);
  int want = -1;
  // The reference takes the first match only, and want stays -1 when nothing matches.
  for (int i = 0; i < argc && want < 0; ++i)
    if (EqualsIgnoringCase(Unquote(expected[i]), key)) want = i;
  if (FindOption(list, option.c_str()) != want) std::abort();

  // The offset is a signed byte, -128..127, counted from the matched argument. For example, want 2
  // and offset -3 give index -1, which is out of range, so an empty argument is expected. No match
  // also expects an empty argument.
  int offset = static_cast<int8_t>(in.Byte());
  CUtf8String argument = GetOptionArgument(list, option.c_str(), offset);
  std::string wantArgument;
  if (want >= 0 && want + offset >= 0 && want + offset < argc)
    wantArgument = Unquote(expected[want + offset]);
  if (wantArgument != argument.GetText()) std::abort();
  return 0;
}
