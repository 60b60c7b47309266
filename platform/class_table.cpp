// The process-wide class table and the scoped registrations the tests use.
#include "platform/class_table.h"

#include <map>
#include <memory>
#include <tuple>

namespace platform {

namespace {

// Orders GUIDs field by field (Data1, Data2, Data3, then the eight Data4 bytes in turn) so
// std::map can key on CLSID; RegisteredClasses lists ids in this order.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    return std::tie(a.Data1, a.Data2, a.Data3, a.Data4[0], a.Data4[1], a.Data4[2], a.Data4[3], a.Data4[4],
                    a.Data4[5], a.Data4[6],
                    a.Data4[7]) < std::tie(b.Data1, b.Data2, b.Data3, b.Data4[0], b.Data4[1], b.Data4[2],
                                           b.Data4[3], b.Data4[4], b.Data4[5], b.Data4[6], b.Data4[7]);
  }
};

using ClassTable = std::map<CLSID, ClassEntry, GuidLess>;

// A function-local static is built on its first use, so the table exists before the first
// registration, even one made from another static initialiser.
ClassTable& Table() {
  static ClassTable table;
  return table;
}

}  // namespace

const ClassEntry* FindClass(const CLSID& clsid) {
  auto it = Table().find(clsid);
  return it == Table().end() ? nullptr : &it->second;
}

void RegisterClass(const CLSID& clsid, DWORD contexts, ClassFactory factory) {
  // operator[] adds or replaces, so registering a CLSID twice keeps only the later factory and
  // contexts; ClassTableChanged runs after each change so the system runtime follows the table.
  Table()[clsid] = ClassEntry{contexts, std::move(factory)};
  ClassTableChanged();
}

// Copies the whole table as it stands now; m_pSaved owns that copy until the destructor.
ScopedClassRegistration::ScopedClassRegistration() : m_pSaved(new ClassTable(Table())) {}

ScopedClassRegistration::~ScopedClassRegistration() {
  std::unique_ptr<ClassTable> saved(static_cast<ClassTable*>(m_pSaved));
  // Swapping the copy back drops every class registered, replaced or cleared since construction;
  // the unique_ptr then frees the table that was in use.
  Table().swap(*saved);
  ClassTableChanged();
}

void ScopedClassRegistration::Register(const CLSID& clsid, DWORD contexts, ClassFactory factory) {
  RegisterClass(clsid, contexts, std::move(factory));
}

// Empties the table for the rest of this object's life; the destructor's swap brings the saved
// classes back.
void ScopedClassRegistration::Clear() {
  Table().clear();
  ClassTableChanged();
}

// Ids come out in GuidLess order, not in the order they were registered.
std::vector<CLSID> RegisteredClasses() {
  std::vector<CLSID> ids;
  for (const auto& entry : Table()) ids.push_back(entry.first);
  return ids;
}

}  // namespace platform
