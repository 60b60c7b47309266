// CUtf8String, the system's one text type: a growable NUL-terminated UTF-8 byte string with a UTF-16 copy
// built on request, and the free functions that make cleaned copies of a text.
#pragma once

#include "platform/wintypes.h"

class CUtf8String {
 public:
  CUtf8String();
  CUtf8String(const char* psz);
  CUtf8String(const CUtf8String& other);
  ~CUtf8String();

  /// Null: nothing changes. Otherwise appends the bytes up to the NUL and marks the string changed.
  CUtf8String& Append(const char* psz);
  CUtf8String& Append(const CUtf8String& other);
  /// Appends nValue as signed decimal ("%d").
  CUtf8String& AppendInt(int nValue);
  CUtf8String& AppendChar(char ch);
  /// Null: nothing changes. Otherwise appends the UTF-8 form of the NUL-terminated UTF-16 text.
  void AppendWide(const WCHAR* pwsz);

  CUtf8String& Assign(const char* psz);
  CUtf8String& Assign(const CUtf8String& other);
  CUtf8String& AssignWide(const WCHAR* pwsz);

  /// The NUL-terminated UTF-8 text; never null.
  const char* GetText() const { return m_pText; }
  /// Length in bytes, without the NUL.
  int GetLength() const { return m_nLength; }
  /// The UTF-16 copy of the current text; valid until the next GetWide, assignment or destruction.
  const WCHAR* GetWide();

  int GetCapacity() const { return m_nCapacity; }
  bool IsChanged() const { return m_bChanged != 0; }

 private:
  friend CUtf8String ToUpperCase(const char* psz);

  CUtf8String& operator=(const CUtf8String&) = delete;

  void Reset();
  /// Whether p points into this string's text (its NUL included).
  bool Holds(const char* p) const;
  /// Appends n bytes by the growth rule (p may point into this string's own text); on a capacity overflow
  /// or a failed allocation nothing changes.
  void AppendBytes(const char* p, int n);

  char* m_pText;
  WCHAR* m_pWide;
  int32_t m_nCapacity;
  int32_t m_nLength;
  char m_szNumber[64];
  int32_t m_bChanged;
};

/// The text without its leading and trailing TAB, LF, CR and SPACE bytes; null gives the empty string.
CUtf8String TrimWhitespace(const char* psz);
/// A copy with a-z turned into A-Z; every other byte unchanged. Null gives the empty string.
CUtf8String ToUpperCase(const char* psz);
/// A copy without any double-quote byte. Callers pass a text; null gives the empty string.
CUtf8String RemoveQuotes(const char* psz);
