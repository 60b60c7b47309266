// CStringList, the command line as a list of UTF-8 texts, the error records it raises, and the option
// lookup that every reader of the command line goes through.
#pragma once

#include <cstdint>

#include "support/utf8_string.h"

/// The system's error record: a code and a message made by "%s (%d)" of the class name and the code.
/// Raised by value (the message lives inside, so raising allocates nothing) and never caught: one that is
/// raised ends the process.
class Exception {
 public:
  /// Code 0, message "EXCEPTION (0)".
  Exception();
  int32_t GetCode() const { return m_nCode; }
  const char* GetMessage() const { return m_szMessage; }

 protected:
  /// Stores the code and formats the message again from className and the code.
  void SetCode(const char* className, int32_t code);

 private:
  int32_t m_nCode;
  char m_szMessage[1024];
};

/// A list storage that could not be obtained or enlarged: code 0, "EOutOfMemory (0)".
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory();
};

/// An item index outside the list: the index as the code, "EListIndexOutOfBounds (index)".
class EListIndexOutOfBounds : public Exception {
 public:
  explicit EListIndexOutOfBounds(int32_t index);
};

/// The command line as UTF-8 items in argument order (index 0 the program path), each with a 32-bit object
/// value, in two parallel arrays. The list owns its items.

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

  /// Room of the item array, in entries.
  uint32_t GetItemCapacity() const { return m_items.capacity / kItemEntrySize; }
  /// Room of the object array, in entries.
  uint32_t GetObjectCapacity() const { return m_objects.capacity / kObjectEntrySize; }

 private:
  CStringList(const CStringList&) = delete;
  CStringList& operator=(const CStringList&) = delete;

  // An object entry is a 32-bit value; an item entry is a pointer, 4 bytes on a 32-bit machine and 8 on a
  // 64-bit one. The growth rule counts entries, so both arrays keep the same room.
  static constexpr uint32_t kObjectEntrySize = sizeof(int32_t);
  static constexpr uint32_t kItemEntrySize = sizeof(CUtf8String*);

  struct Array {
    void* storage;
    int32_t count;
    uint32_t capacity;  // in bytes
  };
  /// Gives the array a storage of one entry and count 0. Raises EOutOfMemory.
  static void Init(Array& array, uint32_t entrySize);
  /// Stores entrySize bytes at index count, doubling the storage first when count + 2 reaches its room.
  static void Append(Array& array, const void* entry, uint32_t entrySize);
  static void Release(Array& array);
  void DestroyItems();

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
