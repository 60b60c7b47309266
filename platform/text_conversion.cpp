// UTF-8 <-> UTF-16 for code page 65001, with U+FFFD in place of malformed input.
#include <cstdint>

#include "platform/wintypes.h"

namespace {

// The code point put in place of every malformed UTF-8 sequence and every unpaired UTF-16
// surrogate.
constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one code point from s[i..n), advancing i past it. A malformed sequence yields U+FFFD and consumes
// its maximal valid prefix (at least one byte), so each bad byte run gives one replacement.
uint32_t DecodeUtf8(const unsigned char* s, int n, int& i) {
  unsigned char b = s[i++];
  if (b < 0x80) return b;
  int need;
  uint32_t cp;
  // These are the allowed bounds for the first continuation byte only. E0 raises lo to A0 and F0
  // raises it to 90, which rejects overlong forms: E0 80 80 would spell U+0000. F4 lowers hi to
  // 8F, which rejects anything above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    // Lead bytes 80 to C1 and F5 to FF are consumed alone and give one replacement each.
    return kReplacement;
  }
  for (int k = 0; k < need; ++k) {
    // A bad continuation byte is left unconsumed, so it is decoded next as its own start. For
    // example, E2 82 41 gives U+FFFD and then 'A'.
    if (i >= n || s[i] < lo || s[i] > hi) return kReplacement;
    cp = (cp << 6) | (s[i++] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return cp;
}

// Decodes one code point from a UTF-16 text; an unpaired surrogate yields U+FFFD.
uint32_t DecodeUtf16(const WCHAR* s, int n, int& i) {
  uint32_t u = s[i++];
  if (u >= 0xD800 && u <= 0xDBFF) {
    // Surrogate pair arithmetic, for example D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) return 0x10000 + ((u - 0xD800) << 10) + (s[i++] - 0xDC00);
    return kReplacement;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
  return u;
}

// The NUL is counted, so a length of -1 converts the terminator too and the result includes it.
template <typename Unit>
int LengthWithNul(const Unit* s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n + 1;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        WCHAR* lpWideCharStr, int cchWideChar) {
  // Only UTF-8 with no flags and a non-empty input is handled. Any other request gives 0.
  if (CodePage != CP_UTF8 || dwFlags != 0 || lpMultiByteStr == nullptr || cbMultiByte == 0 ||
      cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr))
    return 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  int n = cbMultiByte == -1 ? LengthWithNul(lpMultiByteStr) : cbMultiByte;
  int out = 0;
  for (int i = 0; i < n;) {
    uint32_t cp = DecodeUtf8(s, n, i);
    int units = cp >= 0x10000 ? 2 : 1;
    // With cchWideChar 0 this is a measuring pass: units are counted and nothing is written.
    if (cchWideChar > 0) {
      // A buffer that is too small gives 0, even though the units before this point have already
      // been written.
      if (out + units > cchWideChar) return 0;
      if (units == 2) {
        lpWideCharStr[out] = static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
        lpWideCharStr[out + 1] = static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        lpWideCharStr[out] = static_cast<WCHAR>(cp);
      }
    }
    out += units;
  }
  return out;
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const WCHAR* lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
  if (CodePage != CP_UTF8 || dwFlags != 0 || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
      cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr) || lpDefaultChar != nullptr ||
      lpUsedDefaultChar != nullptr)
    return 0;
  int n = cchWideChar == -1 ? LengthWithNul(lpWideCharStr) : cchWideChar;
  int out = 0;
  for (int i = 0; i < n;) {
    uint32_t cp = DecodeUtf16(lpWideCharStr, n, i);
    unsigned char bytes[4];
    int count;
    // The number of bytes depends on the code point's range. U+FFFD, for example, becomes EF BF
    // BD, three bytes.
    if (cp < 0x80) {
      bytes[0] = static_cast<unsigned char>(cp);
      count = 1;
    } else if (cp < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      count = 2;
    } else if (cp < 0x10000) {
      bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      count = 3;
    } else {
      // DecodeUtf16 yields at most 0x10FFFF, so four bytes always hold the code point.
      bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      count = 4;
    }
    if (cbMultiByte > 0) {
      if (out + count > cbMultiByte) return 0;
      for (int k = 0; k < count; ++k) lpMultiByteStr[out + k] = static_cast<char>(bytes[k]);
    }
    out += count;
  }
  return out;
}
