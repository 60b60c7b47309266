// The class table behind CoCreateInstance on Linux, COM initialisation, and the ids of the base interfaces.
#include "platform/com.h"

#include <map>
#include <memory>
#include <tuple>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

namespace {

// Same field-by-field order as the class table's, so a std::map can key on CLSID.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    return std::tie(a.Data1, a.Data2, a.Data3, a.Data4[0], a.Data4[1], a.Data4[2], a.Data4[3], a.Data4[4],
                    a.Data4[5], a.Data4[6],
                    a.Data4[7]) < std::tie(b.Data1, b.Data2, b.Data3, b.Data4[0], b.Data4[1], b.Data4[2],
                                           b.Data4[3], b.Data4[4], b.Data4[5], b.Data4[6], b.Data4[7]);
  }
};

// contexts holds the CLSCTX bits the class serves; CoCreateInstance ANDs them with the caller's
// request.
struct ClassEntry {
  DWORD contexts;
  platform::ClassFactory factory;
};

using ClassTable = std::map<CLSID, ClassEntry, GuidLess>;

ClassTable& Table() {
  static ClassTable table;
  return table;
}

}  // namespace

// Takes no action and returns S_OK for any arguments, so it may be called any number of times.
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  // A null ppv is refused before anything else; otherwise *ppv is cleared first, so every later
  // failure leaves it null.
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  auto it = Table().find(rclsid);
  // A class matches when its contexts share any bit with the request. For example, a class
  // registered with CLSCTX_INPROC_SERVER (1) and asked for with CLSCTX_ALL (23) gives 1 & 23 = 1,
  // so it is found. Asked for with CLSCTX_LOCAL_SERVER (4), it gives 1 & 4 = 0 and
  // REGDB_E_CLASSNOTREG.
  if (it == Table().end() || (it->second.contexts & dwClsContext) == 0) return REGDB_E_CLASSNOTREG;
  // The factory's code is returned as is, including S_OK with *ppv still null.
  return it->second.factory(riid, ppv);
}

namespace platform {

void RegisterClass(const CLSID& clsid, DWORD contexts, ClassFactory factory) {
  // Adds or replaces the entry under clsid; the last registration of an id wins.
  Table()[clsid] = ClassEntry{contexts, std::move(factory)};
}

// Copies the whole table; m_pSaved owns the copy until the destructor swaps it back.
ScopedClassRegistration::ScopedClassRegistration() : m_pSaved(new ClassTable(Table())) {}

ScopedClassRegistration::~ScopedClassRegistration() {
  std::unique_ptr<ClassTable> saved(static_cast<ClassTable*>(m_pSaved));
  // After the swap the table is as it was at construction, and the unique_ptr frees the table used
  // meanwhile.
  Table().swap(*saved);
}

void ScopedClassRegistration::Register(const CLSID& clsid, DWORD contexts, ClassFactory factory) {
  RegisterClass(clsid, contexts, std::move(factory));
}

// Until the destructor runs, CoCreateInstance answers REGDB_E_CLASSNOTREG for every class.
void ScopedClassRegistration::Clear() { Table().clear(); }

}  // namespace platform
