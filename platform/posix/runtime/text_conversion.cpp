// UTF-8 <-> UTF-16 for code page 65001, with U+FFFD in place of malformed input.
#include <cstdint>

#include "platform/utf8.h"
#include "platform/wintypes.h"

namespace {

// Put out for each malformed UTF-8 sequence and each unpaired UTF-16 surrogate.
constexpr uint32_t kReplacement = 0xFFFD;

// One code point of a UTF-8 text; a malformed sequence gives one U+FFFD for its longest valid prefix.
uint32_t DecodeUtf8(const unsigned char* s, int n, int& i) {
  size_t at = static_cast<size_t>(i);
  // at carries the position in and out, so the caller's index moves past what was read; a negative
  // result marks a malformed sequence.
  int32_t cp = platform::DecodeUtf8(s, static_cast<size_t>(n), at);
  i = static_cast<int>(at);
  return cp < 0 ? kReplacement : static_cast<uint32_t>(cp);
}

// Decodes one code point from a UTF-16 text; an unpaired surrogate yields U+FFFD.
uint32_t DecodeUtf16(const WCHAR* s, int n, int& i) {
  uint32_t u = s[i++];
  if (u >= 0xD800 && u <= 0xDBFF) {
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) return 0x10000 + ((u - 0xD800) << 10) + (s[i++] - 0xDC00);
    return kReplacement;
  }
  // A low surrogate with no high one before it.
  if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
  return u;
}

template <typename Unit>
int LengthWithNul(const Unit* s) {
  int n = 0;
  while (s[n] != 0) ++n;
  // The count includes the NUL, so a -1 length converts the terminator too.
  return n + 1;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        WCHAR* lpWideCharStr, int cchWideChar) {
  if (CodePage != CP_UTF8 || dwFlags != 0 || lpMultiByteStr == nullptr || cbMultiByte == 0 ||
      cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr))
    return 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  // With -1 the NUL is converted and counted, so the result includes it.
  int n = cbMultiByte == -1 ? LengthWithNul(lpMultiByteStr) : cbMultiByte;
  int out = 0;
  for (int i = 0; i < n;) {
    uint32_t cp = DecodeUtf8(s, n, i);
    int units = cp >= 0x10000 ? 2 : 1;
    // With no buffer (cchWideChar 0) the loop only counts, giving the size for a second call.
    if (cchWideChar > 0) {
      // Too small a buffer gives 0, not a partial count, though the units before it are already
      // written.
      if (out + units > cchWideChar) return 0;
      if (units == 2) {
        // 0x1F600 becomes 0xD800 + (0xF600 >> 10) = 0xD83D and 0xDC00 + (0xF600 & 0x3FF) = 0xDE00.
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
  // Any flags, default character or used-default flag are refused, as the replacement is always
  // U+FFFD.
  if (CodePage != CP_UTF8 || dwFlags != 0 || lpWideCharStr == nullptr || cchWideChar == 0 ||
      cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr) ||
      lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)
    return 0;
  int n = cchWideChar == -1 ? LengthWithNul(lpWideCharStr) : cchWideChar;
  int out = 0;
  for (int i = 0; i < n;) {
    uint32_t cp = DecodeUtf16(lpWideCharStr, n, i);
    unsigned char bytes[4];
    int count;
    // The byte count follows the code point: U+00E9 takes two bytes, 0xC3 0xA9, and the U+FFFD for
    // a lone surrogate takes three.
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
      bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      count = 4;
    }
    if (cbMultiByte > 0) {
      // As for MultiByteToWideChar, a buffer too small for the whole text gives 0.
      if (out + count > cbMultiByte) return 0;
      for (int k = 0; k < count; ++k) lpMultiByteStr[out + k] = static_cast<char>(bytes[k]);
    }
    out += count;
  }
  return out;
}
