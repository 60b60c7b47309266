// COM-shaped objects: GUIDs, IUnknown, BSTR, VARIANT, SAFEARRAY, CoInitializeEx and CoCreateInstance over
// a process-wide class table.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/wintypes.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

#define STDMETHODCALLTYPE

extern const IID IID_IUnknown;

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};

// --- COM initialisation and class creation ----------------------------------------------------------

enum COINIT { COINIT_MULTITHREADED = 0, COINIT_APARTMENTTHREADED = 2 };

enum CLSCTX {
  CLSCTX_INPROC_SERVER = 1,
  CLSCTX_INPROC_HANDLER = 2,
  CLSCTX_LOCAL_SERVER = 4,
  CLSCTX_REMOTE_SERVER = 16,
  CLSCTX_ALL = 23,
};

/// Always succeeds; nothing needs setting up on this platform.
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);

/// Looks the class up in the class table (REGDB_E_CLASSNOTREG when absent or when its contexts do not meet
/// dwClsContext), refuses aggregation, and asks the factory for riid (E_NOINTERFACE when not offered).
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);

namespace platform {

/// Makes a new object of a class and returns it through QueryInterface(riid, ppv). The factory returns the
/// creation's result code; "succeeds with no object" is a legal answer (S_OK with *ppv null).
using ClassFactory = std::function<HRESULT(REFIID riid, void** ppv)>;

/// Adds or replaces a class in the process-wide table. contexts: the CLSCTX bits the class serves.
void RegisterClass(const CLSID& clsid, DWORD contexts, ClassFactory factory);

/// Registers classes for the lifetime of the object and restores the table as it was when it ends.
class ScopedClassRegistration {
 public:
  ScopedClassRegistration();
  ~ScopedClassRegistration();
  ScopedClassRegistration(const ScopedClassRegistration&) = delete;
  ScopedClassRegistration& operator=(const ScopedClassRegistration&) = delete;
  void Register(const CLSID& clsid, DWORD contexts, ClassFactory factory);
  /// Removes every class, for a test of a machine without the disc classes.
  void Clear();

 private:
  void* m_pSaved;
};

/// Live BSTRs and SAFEARRAYs, so tests can prove that every one the system received was freed.
struct AllocationCounts {
  long bstrs;
  long safeArrays;
};
AllocationCounts LiveAllocations();

}  // namespace platform

// --- BSTR ----------------------------------------------------------------------------------------------

/// A length-prefixed, NUL-terminated copy of psz; null for a null psz or when memory runs out.
BSTR SysAllocString(const OLECHAR* psz);
/// A BSTR of len units copied from pch (or zeroed when pch is null).
BSTR SysAllocStringLen(const OLECHAR* pch, UINT len);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);

// --- VARIANT -------------------------------------------------------------------------------------------

typedef unsigned short VARTYPE;
enum VARENUM : VARTYPE { VT_EMPTY = 0, VT_I4 = 3, VT_BSTR = 8, VT_VARIANT = 12 };

struct VARIANT {
  VARTYPE vt;
  union {
    LONG lVal;
    BSTR bstrVal;
  };
};

void VariantInit(VARIANT* pvarg);
/// Frees what the variant owns (its BSTR) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* pvarg);

// --- SAFEARRAY (one dimension) -------------------------------------------------------------------------

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};

/// A one-dimensional array of cElements zeroed elements of type vt (VT_VARIANT or VT_I4), from lLbound.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
/// Frees the array and everything its elements own (VARIANTs are cleared).
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
