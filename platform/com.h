// COM-shaped objects: GUIDs, the base interfaces (IUnknown, IDispatch, IStream, enumerators, connection
// points), BSTR, VARIANT, SAFEARRAY, CoInitializeEx and CoCreateInstance. On Windows they are the system's
// own (ole32, oleaut32); on Linux they are declared here, over a process-wide class table. Both keep the
// class registration the tests use.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/wintypes.h"

#ifdef _WIN32

#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>
#include <shlwapi.h>

// The window-class call of winuser.h is a macro that would rename platform::RegisterClass.
#undef RegisterClass

#else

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

// --- the base interfaces ---------------------------------------------------------------------------------

struct VARIANT;
struct ITypeInfo;              // only passed by pointer
struct IEnumConnectionPoints;  // only passed by pointer
struct IEnumConnections;       // only passed by pointer

extern const IID IID_IDispatch;
extern const IID IID_ISequentialStream;
extern const IID IID_IStream;
extern const IID IID_IEnumVARIANT;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;

struct DISPPARAMS {
  VARIANT* rgvarg;  // the arguments, last first
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

/// Automation access; slots 3-6 of every dual interface.
struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                  DISPID* rgDispId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

 protected:
  ~IDispatch() = default;
};

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct STATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                         ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                           ULARGE_INTEGER* pcbWritten) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                               DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                                 DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) = 0;

 protected:
  ~IStream() = default;
};

// Stream modes, seek origins and Stat's flags.
constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
constexpr DWORD STGM_CREATE = 0x1000;
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr HRESULT STG_E_INVALIDFUNCTION = MakeResult(0x80030001);
constexpr HRESULT STG_E_INVALIDPOINTER = MakeResult(0x80030009);

/// A stream over the file at pszFile, for reading (grfMode STGM_READ, with STGM_SHARE_DENY_WRITE or not);
/// the other arguments as the system takes them (dwAttributes and pstmTemplate are not used, fCreate must be
/// FALSE). The platform's opener decides how the file is reached (SetStreamOnFileOpener); without one,
/// E_NOTIMPL.
HRESULT SHCreateStreamOnFileEx(const WCHAR* pszFile, DWORD grfMode, DWORD dwAttributes, BOOL fCreate,
                               IStream* pstmTemplate, IStream** ppstm);

struct IEnumVARIANT : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) = 0;

 protected:
  ~IEnumVARIANT() = default;
};

struct IConnectionPoint;

/// How a client finds an object's outgoing (event) interfaces.
struct IConnectionPointContainer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

/// One outgoing interface: Advise hands a sink to the object and gives the cookie Unadvise takes back.
struct IConnectionPoint : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) = 0;

 protected:
  ~IConnectionPoint() = default;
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

// --- BSTR ----------------------------------------------------------------------------------------------

/// A length-prefixed, NUL-terminated copy of psz; null for a null psz or when memory runs out.
BSTR SysAllocString(const OLECHAR* psz);
/// A BSTR of len units copied from pch (or zeroed when pch is null).
BSTR SysAllocStringLen(const OLECHAR* pch, UINT len);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);

// --- VARIANT -------------------------------------------------------------------------------------------

typedef unsigned short VARTYPE;
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_UI4 = 19,
};

struct VARIANT {
  VARTYPE vt;
  union {
    LONG lVal;
    ULONG ulVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
};
typedef VARIANT VARIANTARG;

void VariantInit(VARIANT* pvarg);
/// Frees what the variant owns (its BSTR, its reference to an object) and leaves it VT_EMPTY.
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

#endif  // _WIN32

namespace platform {

/// Makes a new object of a class and returns it through QueryInterface(riid, ppv). The factory returns the
/// creation's result code; "succeeds with no object" is a legal answer (S_OK with *ppv null).
using ClassFactory = std::function<HRESULT(REFIID riid, void** ppv)>;

/// Adds or replaces a class in the process-wide table. contexts: the CLSCTX bits the class serves. On Windows
/// the table is mirrored into the system's COM runtime (CoRegisterClassObject, in-process), so that the
/// system's CoCreateInstance finds its classes; a class leaving the table is revoked there.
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

#ifndef _WIN32
/// How SHCreateStreamOnFileEx opens a file for reading on Linux: the posix platform walks the path the way it
/// walks a source folder; the fake opens a test's file. path: as given; mode: the STGM bits.
using StreamOnFileOpener = std::function<HRESULT(const WCHAR* path, DWORD mode, IStream** stream)>;
/// Puts opener in place and returns the one it replaces (empty when there was none).
StreamOnFileOpener SetStreamOnFileOpener(StreamOnFileOpener opener);
#endif

/// Live BSTRs and SAFEARRAYs, so tests can prove that every one the system received was freed. Counted by
/// the Linux stand-ins only: on Windows the system allocates them and both counts stay 0.
struct AllocationCounts {
  long bstrs;
  long safeArrays;
};
AllocationCounts LiveAllocations();
/// Whether LiveAllocations counts anything on this system.
#ifdef _WIN32
constexpr bool kAllocationsCounted = false;
#else
constexpr bool kAllocationsCounted = true;
#endif

}  // namespace platform
