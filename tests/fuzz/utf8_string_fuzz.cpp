// CUtf8String under random operation sequences, checked against std::string.
#include <cstdlib>
#include <string>

#include "support/utf8_string.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// The string must equal the model in length and bytes, keep a NUL at its length, and hold a
// capacity of at least length + 1 that is a power of two. The test x & (x - 1) is 0 only for
// powers of two, such as 16 & 15 == 0, while 24 & 23 == 16.
void Check(const CUtf8String& s, const std::string& model) {
  if (s.GetLength() != static_cast<int>(model.size()) ||
      model.compare(0, std::string::npos, s.GetText(), s.GetLength()) != 0 ||
      s.GetText()[s.GetLength()] != 0 || s.GetCapacity() < s.GetLength() + 1 ||
      (s.GetCapacity() & (s.GetCapacity() - 1)) != 0)
    std::abort();
}

std::string Trim(const std::string& s) {
  const char* blanks = "\t\n\r ";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  CUtf8String s;
  std::string model;
  // Every pass consumes at least the selector byte, so the loop ends when the input runs out.
  while (!in.Empty()) {
    switch (in.Byte() % 9) {
      case 0: {
        std::string t = in.Text();
        s.Append(t.c_str());
        model += t;
        break;
      }
      case 1: {
        int v = in.Value<int>();
        s.AppendInt(v);
        model += std::to_string(v);
        break;
      }
      case 2: {
        char c = static_cast<char>(in.Byte());
        if (c == 0) break;  // a NUL would end the text
        s.AppendChar(c);
        model.push_back(c);
        break;
      }
      case 3: {
        std::string t = in.Text();
        s.Assign(t.c_str());
        model = t;
        break;
      }
      case 4: {
        // The copy is taken first, so appending the string to itself reads from a separate buffer.
        // Checking the copy also tests the copy constructor.
        CUtf8String copy(s);
        Check(copy, model);
        s.Append(copy);
        model += model;
        break;
      }
      case 5: {
        CUtf8String wide;
        // The second conversion is compared with the first rather than with the model. Any invalid
        // bytes replaced in the first pass must then stay stable.
        wide.AssignWide(s.GetWide());  // a round trip leaves valid UTF-8 unchanged
        CUtf8String again;
        again.AssignWide(wide.GetWide());
        if (std::string(wide.GetText()) != again.GetText()) std::abort();
        break;
      }
      case 6:
        // Trim strips the same four blank characters as the reference Key.
        if (std::string(TrimWhitespace(s.GetText()).GetText()) != Trim(model)) std::abort();
        break;
      case 7: {
        std::string upper = model;
        for (char& c : upper)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper != ToUpperCase(s.GetText()).GetText()) std::abort();
        break;
      }
      case 8: {
        std::string unquoted;
        for (char c : model)
          if (c != '"') unquoted.push_back(c);
        if (unquoted != RemoveQuotes(s.GetText()).GetText()) std::abort();
        break;
      }
    }
    Check(s, model);
    // Case 4 doubles the text, so without this cap a few bytes of input could grow it without
    // bound.
    if (model.size() > 4096) break;  // long texts add nothing the short ones miss
  }
  return 0;
}
