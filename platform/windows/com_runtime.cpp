// What the platform adds to the system's COM runtime on Windows: the class table mirrored into it through
// CoRegisterClassObject, so that CoCreateInstance finds the classes a test registers (and, once they are
// revoked, fails as on a machine without them).
#include <atomic>
#include <vector>

#include "platform/class_table.h"

namespace {

// The class object COM holds for one class id; it hands creation to the table's current entry.
class TableClassFactory final : public IClassFactory {
 public:
  explicit TableClassFactory(const CLSID& clsid) : m_clsid(clsid) {}
  TableClassFactory(const TableClassFactory&) = delete;
  TableClassFactory& operator=(const TableClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    const platform::ClassEntry* entry = platform::FindClass(m_clsid);
    if (entry == nullptr) return REGDB_E_CLASSNOTREG;
    return entry->factory(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ~TableClassFactory() = default;

  CLSID m_clsid;
  std::atomic<ULONG> m_refs{1};
};

struct Registration {
  CLSID clsid;
  DWORD cookie;
};

std::vector<Registration>& Registrations() {
  static std::vector<Registration> registrations;
  return registrations;
}

bool Contains(const std::vector<CLSID>& ids, const CLSID& id) {
  for (const CLSID& candidate : ids)
    if (IsEqualCLSID(candidate, id)) return true;
  return false;
}

}  // namespace

namespace platform {

void ClassTableChanged() {
  // Registration needs COM on this thread; the program initialises it later in the same model, and, as the
  // program, never uninitialises it.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::vector<CLSID> wanted = RegisteredClasses();
  std::vector<Registration>& registrations = Registrations();
  for (auto it = registrations.begin(); it != registrations.end();) {
    if (Contains(wanted, it->clsid)) {
      ++it;
      continue;
    }
    CoRevokeClassObject(it->cookie);
    it = registrations.erase(it);
  }
  for (const CLSID& clsid : wanted) {
    bool registered = false;
    for (const Registration& registration : registrations)
      registered = registered || IsEqualCLSID(registration.clsid, clsid);
    if (registered) continue;
    TableClassFactory* factory = new TableClassFactory(clsid);
    DWORD cookie = 0;
    // COM keeps its own reference to the class object until it is revoked.
    if (SUCCEEDED(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
      registrations.push_back(Registration{clsid, cookie});
    factory->Release();
  }
}

AllocationCounts LiveAllocations() { return AllocationCounts{0, 0}; }

}  // namespace platform
