// CStringList, its error records and the option lookup over it.
#include "support/string_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte-by-byte comparison with only the 26 ASCII letters folded, whatever the C runtime's locale is.
bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  // Stops at the first NUL of either text; the return then compares the two terminators, so "ab"
  // against "abc" ends with 0 against 'c' and gives false, and a prefix never counts as equal.
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  return *a == *b;
}

}  // namespace

Exception::Exception() : m_nCode(0), m_szMessage() { SetCode("EXCEPTION", 0); }

void Exception::SetCode(const char* className, int32_t code) {
  m_nCode = code;
  // snprintf cuts a longer message to 1023 bytes plus its NUL, so a long class name cannot overrun
  // the buffer.
  std::snprintf(m_szMessage, sizeof m_szMessage, "%s (%d)", className, static_cast<int>(code));
}

EOutOfMemory::EOutOfMemory() { SetCode("EOutOfMemory", 0); }

EListIndexOutOfBounds::EListIndexOutOfBounds(int32_t index) { SetCode("EListIndexOutOfBounds", index); }

void CStringList::Init(Array& array, uint32_t entrySize) {
  // Capacity counts bytes, so one entrySize is a room of one entry, which the first Append
  // doubles.
  array.storage = std::malloc(entrySize);
  array.count = 0;
  array.capacity = entrySize;
  if (array.storage == nullptr) {
    array.capacity = 0;
    throw EOutOfMemory();
  }
}

void CStringList::Append(Array& array, const void* entry, uint32_t entrySize) {
  uint32_t room = array.capacity / entrySize;
  // The sum is taken in 64 bits so that a count near INT32_MAX cannot wrap. Starting from a room
  // of 1, appends 1, 2 and 3 see 0+2>=1, 1+2>=2 and 2+2>=4, so the room grows to 2, 4 and then 8
  // entries.
  if (static_cast<uint64_t>(array.count) + 2 >= room) {
    uint64_t grown = static_cast<uint64_t>(array.capacity) * 2;
    // The doubled byte size is computed in 64 bits, so growth past what a uint32_t holds raises
    // instead of wrapping to a small block.
    if (grown > UINT32_MAX) throw EOutOfMemory();
    void* storage = std::realloc(array.storage, static_cast<size_t>(grown));
    // A failed realloc leaves the old block valid and untouched, so the array keeps its entries
    // and count.
    if (storage == nullptr) throw EOutOfMemory();
    array.storage = storage;
    array.capacity = static_cast<uint32_t>(grown);
  }
  // The offset is formed in size_t so that count times entrySize cannot overflow 32 bits.
  std::memcpy(static_cast<char*>(array.storage) + static_cast<size_t>(array.count) * entrySize, entry,
              entrySize);
  ++array.count;
}

void CStringList::Release(Array& array) {
  std::free(array.storage);
  array.storage = nullptr;
  array.count = 0;
  array.capacity = 0;
}

CStringList::CStringList() : m_objects(), m_items() {
  Init(m_objects, kObjectEntrySize);
  Init(m_items, kItemEntrySize);
}

CStringList::CStringList(int argc, WCHAR* argv[]) : CStringList() {
  for (int i = 0; i < argc; ++i) {
    CUtf8String converted;
    converted.AppendWide(argv[i]);
    // Every item gets object value 0; argc 0 leaves the list empty.
    Add(converted.GetText(), 0);
  }
}

CStringList::~CStringList() {
  // Destruction frees the storages outright; resetting them to one entry first, as Clear does, would only
  // add an allocation that could fail inside a destructor.
  DestroyItems();
  Release(m_items);
  Release(m_objects);
}

CUtf8String* CStringList::ItemAt(int index) const {
  if (index < 0 || index >= m_items.count) throw EListIndexOutOfBounds(index);
  CUtf8String* item;
  // The pointer is copied out as bytes, so the untyped storage is never cast to a pointer array.
  std::memcpy(&item, static_cast<const char*>(m_items.storage) + static_cast<size_t>(index) * kItemEntrySize,
              sizeof item);
  return item;
}

void CStringList::Add(const char* psz, int32_t object) {
  std::unique_ptr<CUtf8String> item(new CUtf8String(psz));
  CUtf8String* pItem = item.get();
  Append(m_items, &pItem, kItemEntrySize);
  // Released only after Append has stored the pointer; if that Append raises, the unique_ptr still
  // deletes the item.
  item.release();  // the item array owns it now
  Append(m_objects, &object, kObjectEntrySize);
}

void CStringList::DestroyItems() {
  // ItemAt checks the index against the count, so the count is reset only after every item has
  // been deleted.
  for (int i = 0; i < m_items.count; ++i) delete ItemAt(i);
  m_items.count = 0;
}

void CStringList::Clear() {
  DestroyItems();
  Release(m_items);
  Init(m_items, kItemEntrySize);
  Release(m_objects);
  Init(m_objects, kObjectEntrySize);
}

CUtf8String GetItemText(const CStringList& list, int index) {
  // Unlike ItemAt, an index outside the list gives the empty text instead of raising.
  if (index < 0 || index >= list.GetCount()) return CUtf8String();
  return CUtf8String(*list.ItemAt(index));
}

CUtf8String GetUnquotedItem(const CStringList& list, int index) {
  CUtf8String item = GetItemText(list, index);
  return RemoveQuotes(item.GetText());
}

int FindOption(const CStringList& list, const char* option) {
  CUtf8String trimmed = TrimWhitespace(option);
  CUtf8String key = ToUpperCase(trimmed.GetText());
  for (int index = 0; index < list.GetCount(); ++index) {
    CUtf8String item = GetUnquotedItem(list, index);
    // The first match wins, so a repeated option always resolves to its earliest index; " /vol "
    // matches an item written "/VOL" or "\"/vol\"".
    if (EqualIgnoringAsciiCase(item.GetText(), key.GetText())) return index;
  }
  return -1;
}

CUtf8String GetOptionArgument(const CStringList& list, const char* option, int offset) {
  int position = FindOption(list, option);
  if (position == -1) return CUtf8String();
  // Computed in 64 bits so that a huge offset cannot wrap back into the list.
  int64_t index = static_cast<int64_t>(position) + offset;
  if (index < 0 || index >= list.GetCount()) return CUtf8String();
  return GetUnquotedItem(list, static_cast<int>(index));
}
