// The strict UTF-8 decoder and the printable filter, by the Unicode properties of utf8_tables.h.
#include "platform/utf8.h"

#include <algorithm>

#include "platform/utf8_tables.h"

namespace platform {

int32_t DecodeUtf8(const unsigned char* s, size_t n, size_t& i) {
  unsigned char b = s[i++];
  if (b < 0x80) return b;
  int need;
  int32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;  // a continuation byte, an overlong lead (C0, C1) or F5 and above
  }
  for (int k = 0; k < need; ++k) {
    if (i >= n || s[i] < lo || s[i] > hi) return -1;
    cp = (cp << 6) | (s[i++] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return cp;
}

bool IsValidUtf8(const char* bytes, size_t length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length;)
    if (DecodeUtf8(s, length, i) < 0) return false;
  return true;
}

namespace {

// A character may carry this many non-spacing or enclosing marks (Vietnamese takes two, Hebrew points and
// cantillation three or four): a longer run stacks over the lines around it.
const int kMaxMarks = 4;

template <size_t N>
bool InTable(const CodePointRange (&table)[N], int32_t cp) {
  const CodePointRange* end = table + N;
  const CodePointRange* range = std::upper_bound(
      table, end, cp, [](int32_t point, const CodePointRange& r) { return point < r.first; });
  return range != table && cp <= (range - 1)->last;
}

}  // namespace

std::string PrintableText(const std::string& text, size_t maxBytes) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  std::string shown;
  bool base = false;  // a character shown that marks may go on
  int marks = 0;      // marks on it so far
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    int32_t cp = DecodeUtf8(s, text.size(), i);
    bool keep = cp >= 0 && !InTable(kHiddenCodePoints, cp);
    if (keep && InTable(kCombiningMarks, cp)) {
      keep = base && marks < kMaxMarks;
      if (keep) ++marks;
    } else {
      base = keep;
      marks = 0;
    }
    size_t bytes = keep ? i - start : 1;
    if (shown.size() + bytes > maxBytes) break;
    if (keep)
      shown.append(text, start, i - start);
    else
      shown.push_back('?');
  }
  return shown;
}

}  // namespace platform
