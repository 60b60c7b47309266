// CUtf8String and its free functions.
#include "support/utf8_string.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace {

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The C locale's upper-casing, which is what the program runs in; spelled out so that no locale can change
// it.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

CUtf8String::CUtf8String()
    : m_pText(static_cast<char*>(std::malloc(2))),
      m_pWide(static_cast<WCHAR*>(std::malloc(2 * sizeof(WCHAR)))),
      m_nCapacity(2),
      m_nLength(0),
      m_szNumber(),
      m_bChanged(0) {
  if (m_pText == nullptr || m_pWide == nullptr) throw std::bad_alloc();
  m_pText[0] = 0;
  m_pWide[0] = 0;
}

CUtf8String::CUtf8String(const char* psz) : CUtf8String() { Append(psz); }

CUtf8String::CUtf8String(const CUtf8String& other) : CUtf8String() { Append(other); }

CUtf8String::~CUtf8String() {
  std::free(m_pText);
  std::free(m_pWide);
}

bool CUtf8String::Holds(const char* p) const {
  std::less_equal<const char*> notAfter;  // defined for pointers into unrelated blocks too
  return notAfter(m_pText, p) && notAfter(p, m_pText + m_nLength);
}

void CUtf8String::AppendBytes(const char* p, int n) {
  // The bytes may be this string's own text (s.Append(s)), which moves when the block grows.
  bool own = Holds(p);
  std::ptrdiff_t offset = own ? p - m_pText : 0;
  int64_t needed = static_cast<int64_t>(m_nLength) + n + 1;
  int64_t capacity = m_nCapacity;
  while (capacity < needed) capacity *= 2;
  if (capacity > INT32_MAX) return;  // a text of 2 GiB or more cannot be held
  if (capacity != m_nCapacity) {
    char* grown = static_cast<char*>(std::realloc(m_pText, static_cast<size_t>(capacity)));
    if (grown == nullptr) return;  // the string keeps its old text
    m_pText = grown;
    m_nCapacity = static_cast<int32_t>(capacity);
    if (own) p = m_pText + offset;
  }
  std::memcpy(m_pText + m_nLength, p, static_cast<size_t>(n));
  m_nLength += n;
  m_pText[m_nLength] = 0;
  m_bChanged = 1;
}

CUtf8String& CUtf8String::Append(const char* psz) {
  if (psz == nullptr) return *this;
  size_t n = std::strlen(psz);
  if (n > INT32_MAX) return *this;
  AppendBytes(psz, static_cast<int>(n));
  return *this;
}

CUtf8String& CUtf8String::Append(const CUtf8String& other) { return Append(other.m_pText); }

CUtf8String& CUtf8String::AppendInt(int nValue) {
  std::snprintf(m_szNumber, 63, "%d", nValue);
  return Append(m_szNumber);
}

CUtf8String& CUtf8String::AppendChar(char ch) {
  AppendBytes(&ch, 1);
  return *this;
}

void CUtf8String::AppendWide(const WCHAR* pwsz) {
  if (pwsz == nullptr) return;
  int n = WideCharToMultiByte(CP_UTF8, 0, pwsz, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  char* temp = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  if (temp == nullptr) return;
  temp[0] = 0;
  WideCharToMultiByte(CP_UTF8, 0, pwsz, -1, temp, n, nullptr, nullptr);
  temp[n] = 0;
  Append(temp);
  std::free(temp);
}

void CUtf8String::Reset() {
  // A failed shrink keeps the larger block, which still holds the empty text.
  char* text = static_cast<char*>(std::realloc(m_pText, 2));
  if (text != nullptr) {
    m_pText = text;
    m_nCapacity = 2;
  }
  m_pText[0] = 0;
  m_nLength = 0;
  m_bChanged = 0;
  WCHAR* wide = static_cast<WCHAR*>(std::realloc(m_pWide, 2 * sizeof(WCHAR)));
  if (wide != nullptr) m_pWide = wide;
  m_pWide[0] = 0;
}

CUtf8String& CUtf8String::Assign(const char* psz) {
  if (psz != nullptr && Holds(psz)) {  // the reset would free the text being assigned
    CUtf8String copy(psz);
    return Assign(copy);
  }
  Reset();
  return Append(psz);
}

CUtf8String& CUtf8String::Assign(const CUtf8String& other) { return Assign(other.m_pText); }

CUtf8String& CUtf8String::AssignWide(const WCHAR* pwsz) {
  if (pwsz == nullptr) {
    Reset();
    return *this;
  }
  // Converted before the reset: pwsz may point into this string's own UTF-16 copy, which the reset frees.
  CUtf8String converted;
  converted.AppendWide(pwsz);
  Reset();
  return Append(converted);
}

const WCHAR* CUtf8String::GetWide() {
  if (m_bChanged == 0) return m_pWide;
  int n = MultiByteToWideChar(CP_UTF8, 0, m_pText, -1, nullptr, 0);
  WCHAR* wide = n > 0
                    ? static_cast<WCHAR*>(std::realloc(m_pWide, (static_cast<size_t>(n) + 1) * sizeof(WCHAR)))
                    : nullptr;
  if (wide == nullptr) {  // no room for the copy: hand out the empty text rather than a stale one
    m_pWide[0] = 0;
    return m_pWide;
  }
  m_pWide = wide;
  MultiByteToWideChar(CP_UTF8, 0, m_pText, -1, m_pWide, n);
  m_pWide[n] = 0;
  return m_pWide;
}

CUtf8String TrimWhitespace(const char* psz) {
  CUtf8String result;
  if (psz == nullptr) return result;
  int last = static_cast<int>(std::strlen(psz)) - 1;
  while (last >= 0 && IsBlank(psz[last])) --last;
  if (last < 0) return result;
  int first = 0;
  while (IsBlank(psz[first])) ++first;
  for (int i = first; i <= last; ++i) result.AppendChar(psz[i]);
  return result;
}

CUtf8String ToUpperCase(const char* psz) {
  CUtf8String result(psz);
  for (int i = 0; i < result.m_nLength; ++i) result.m_pText[i] = UpperAscii(result.m_pText[i]);
  return result;
}

CUtf8String RemoveQuotes(const char* psz) {
  CUtf8String result;
  if (psz == nullptr) return result;  // no caller passes null; an empty text is safer than a crash
  for (const char* p = psz; *p != 0; ++p)
    if (*p != '"') result.AppendChar(*p);
  return result;
}
