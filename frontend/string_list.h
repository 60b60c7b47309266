// CStringList, the command line as a list of UTF-8 texts, the error records it raises, and the option
// lookup that every reader of the command line goes through.
#pragma once

#include <cstdint>

#include "support/utf8_string.h"

/// The system's error record: a code and a message made by "%s (%d)"; raised by value, never caught.
class Exception {
 public:
  Exception();
  int32_t GetCode() const { return m_nCode; }
  const char* GetMessage() const { return m_szMessage; }

 protected:
  void SetCode(const char* className, int32_t code);

 private:
  int32_t m_nCode;
  char m_szMessage[1024];
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory();
};

class EListIndexOutOfBounds : public Exception {
 public:
  explicit EListIndexOutOfBounds(int32_t index);
};

class CStringList {
 public:
  /// An empty list. Raises EOutOfMemory.
  CStringList();
  /// The list of all arguments, converted to UTF-8. Raises EOutOfMemory.
  CStringList(int argc, WCHAR* argv[]);
  ~CStringList();

  int32_t GetCount() const { return m_items.count; }
  /// Raises EListIndexOutOfBounds when index is below 0 or not below the count.
  CUtf8String* ItemAt(int index) const;
  /// Appends a copy of the text with its object value. Raises EOutOfMemory.
  void Add(const char* psz, int32_t object);
  /// Destroys every item and resets both arrays to their starting size. Raises EOutOfMemory.
  void Clear();

  /// Room of the item array, in entries (its storage size in bytes / 4).
  uint32_t GetItemCapacity() const { return m_items.capacity / 4; }
  uint32_t GetObjectCapacity() const { return m_objects.capacity / 4; }

 private:
  CStringList(const CStringList&) = delete;
  CStringList& operator=(const CStringList&) = delete;

  struct Array {
    void* storage;
    int32_t count;
    uint32_t capacity;  // in bytes
  };
  static void Init(Array& array);
  static void Append(Array& array, const void* entry);
  static void Release(Array& array);

  Array m_objects;
  Array m_items;
};

/// A copy of the item, or the empty text when index is outside the list.
CUtf8String GetItemText(const CStringList& list, int index);
/// GetItemText with the double quotes removed.
CUtf8String GetUnquotedItem(const CStringList& list, int index);
/// Index of the first item equal to the option (ASCII case ignored, item quotes removed), or -1.
int FindOption(const CStringList& list, const char* option);
/// The unquoted item offset places after the option, or the empty text.
CUtf8String GetOptionArgument(const CStringList& list, const char* option, int offset);
