// The strict UTF-8 decoder and the printable filter.
#include "platform/utf8.h"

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

// Characters a terminal acts on or that hide or reorder what is shown.
bool IsPrintable(int32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;  // C0 and C1 controls, DEL
  if (cp == 0xAD) return false;                              // soft hyphen
  if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F))
    return false;  // zero-width characters, line and paragraph separators, direction marks and overrides
  if (cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB)) return false;
  return true;
}

}  // namespace

std::string PrintableText(const std::string& text, size_t maxBytes) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    int32_t cp = DecodeUtf8(s, text.size(), i);
    bool keep = cp >= 0 && IsPrintable(cp);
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
