// The class table behind CoCreateInstance, COM initialisation, and the class and interface ids.
#include "platform/com.h"

#include <map>
#include <memory>
#include <tuple>

#include "platform/imapi2.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#define DISC_GUID(name, d1, d2) \
  const GUID name = {d1, 0x7F64, d2, {0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E}}
DISC_GUID(CLSID_MsftDiscMaster2, 0x2735412E, 0x5B0F);
DISC_GUID(CLSID_MsftDiscRecorder2, 0x2735412D, 0x5B0F);
DISC_GUID(CLSID_MsftDiscFormat2Data, 0x2735412A, 0x5B0F);
DISC_GUID(CLSID_MsftDiscFormat2Erase, 0x2735412B, 0x5B0F);
DISC_GUID(IID_IDiscMaster2, 0x27354130, 0x5B0F);
DISC_GUID(IID_IDiscRecorder2, 0x27354133, 0x5B0F);
#undef DISC_GUID
const IID IID_IDiscFormat2Data = {0x27354153, 0x9F64, 0x5B0F, {0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E}};
const IID IID_IDiscFormat2Erase = {0x27354156, 0x8F64, 0x5B0F, {0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E}};

#define FSI_GUID(name, d1) \
  const GUID name = {d1, 0x975B, 0x59BE, {0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5}}
FSI_GUID(CLSID_MsftFileSystemImage, 0x2C941FC5);
FSI_GUID(IID_IFileSystemImage, 0x2C941FE1);
FSI_GUID(IID_IFsiDirectoryItem, 0x2C941FDC);
FSI_GUID(IID_IFileSystemImageResult, 0x2C941FD8);
#undef FSI_GUID

namespace {

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    return std::tie(a.Data1, a.Data2, a.Data3, a.Data4[0], a.Data4[1], a.Data4[2], a.Data4[3], a.Data4[4],
                    a.Data4[5], a.Data4[6], a.Data4[7]) <
           std::tie(b.Data1, b.Data2, b.Data3, b.Data4[0], b.Data4[1], b.Data4[2], b.Data4[3], b.Data4[4],
                    b.Data4[5], b.Data4[6], b.Data4[7]);
  }
};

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

HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  auto it = Table().find(rclsid);
  if (it == Table().end() || (it->second.contexts & dwClsContext) == 0) return REGDB_E_CLASSNOTREG;
  return it->second.factory(riid, ppv);
}

namespace platform {

void RegisterClass(const CLSID& clsid, DWORD contexts, ClassFactory factory) {
  Table()[clsid] = ClassEntry{contexts, std::move(factory)};
}

ScopedClassRegistration::ScopedClassRegistration() : m_pSaved(new ClassTable(Table())) {}

ScopedClassRegistration::~ScopedClassRegistration() {
  std::unique_ptr<ClassTable> saved(static_cast<ClassTable*>(m_pSaved));
  Table().swap(*saved);
}

void ScopedClassRegistration::Register(const CLSID& clsid, DWORD contexts, ClassFactory factory) {
  RegisterClass(clsid, contexts, std::move(factory));
}

void ScopedClassRegistration::Clear() { Table().clear(); }

}  // namespace platform
