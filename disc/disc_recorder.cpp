// The recorder wrapper. BSTR and SAFEARRAY results are freed as soon as they are converted, the volume
// path array when the recorder is deleted.
#include "disc/disc_recorder.h"

#include <cwctype>

// The client name that AcquireExclusiveAccess checks and then sends to the recorder; the data
// writer also registers it.
const char* const kClientName = "morvadyn";

namespace {

// The platform's own rule for client names, checked before asking so that a bad name never reaches it.
bool IsValidClientName(const CUtf8String& name) {
  // Each byte of the UTF-8 text is tested on its own, so a multi-byte character passes only if
  // every one of its bytes does. For example, "Disc-1" passes, but "Disc/1" fails at the '/'.
  int length = name.GetLength();
  if (length < 1 || length > 63) return false;
  for (const char* p = name.GetText(); *p != 0; ++p) {
    unsigned char byte = static_cast<unsigned char>(*p);
    if (std::iswalnum(byte)) continue;
    if (byte == ' ' || byte == '.' || byte == ',' || byte == ':' || byte == ';' || byte == '-' || byte == '_')
      continue;
    return false;
  }
  return true;
}

}  // namespace

CDiscRecorder::CDiscRecorder() : m_pDiscRecorder(nullptr), m_psaVolumePaths(nullptr), m_hrLast(S_OK) {}

CDiscRecorder::~CDiscRecorder() {
  if (m_pDiscRecorder != nullptr) m_pDiscRecorder->Release();
  if (m_psaVolumePaths != nullptr) SafeArrayDestroy(m_psaVolumePaths);
}

bool CDiscRecorder::Initialize(const CUtf8String& uniqueId) {
  // The id is stored before anything can fail, so it is kept even when creation or initialization
  // does not succeed. m_hrLast then holds the failing code.
  m_strUniqueId.Assign(uniqueId);
  m_hrLast = CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscRecorder2,
                              reinterpret_cast<void**>(&m_pDiscRecorder));
  if (FAILED(m_hrLast)) return false;
  if (m_pDiscRecorder == nullptr) {  // a creation that succeeds without an object
    m_hrLast = E_POINTER;
    return false;
  }
  BSTR id = SysAllocString(m_strUniqueId.GetWide());
  m_hrLast = m_pDiscRecorder->InitializeDiscRecorder(id);
  SysFreeString(id);
  if (FAILED(m_hrLast)) return false;
  // The array is kept until destruction; GetVolumePathCount and GetVolumePath read it in place
  // without copying.
  m_hrLast = m_pDiscRecorder->get_VolumePathNames(&m_psaVolumePaths);
  return SUCCEEDED(m_hrLast);
}

LONG CDiscRecorder::GetVolumePathCount() const {
  if (m_psaVolumePaths == nullptr) return 0;
  // Reads the first dimension's element count straight from the array's bounds.
  return static_cast<LONG>(m_psaVolumePaths->rgsabound[0].cElements);
}

CUtf8String CDiscRecorder::GetVolumePath(ULONG index) const {
  CUtf8String path;
  if (m_psaVolumePaths == nullptr || index >= m_psaVolumePaths->rgsabound[0].cElements) return path;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(m_psaVolumePaths, &data))) return path;
  // Elements are VARIANTs; one that holds no BSTR yields the empty path.
  const VARIANT& item = static_cast<const VARIANT*>(data)[index];
  if (item.vt == VT_BSTR) path.AssignWide(item.bstrVal);
  SafeArrayUnaccessData(m_psaVolumePaths);
  return path;
}

bool CDiscRecorder::AcquireExclusiveAccess() {
  CUtf8String name(kClientName);
  // A bad name or a missing recorder returns false without touching m_hrLast. ReportRefusedLock
  // then sees whatever code was left before, or E_UNEXPECTED if that code was a success.
  if (!IsValidClientName(name)) return false;
  if (m_pDiscRecorder == nullptr) return false;
  BSTR client = SysAllocString(name.GetWide());
  m_hrLast = m_pDiscRecorder->AcquireExclusiveAccess(VARIANT_TRUE, client);
  SysFreeString(client);
  return SUCCEEDED(m_hrLast);
}

CUtf8String CDiscRecorder::GetExclusiveAccessOwner() {
  CUtf8String owner;
  if (m_pDiscRecorder == nullptr) return owner;
  BSTR name = nullptr;
  // This overwrites m_hrLast, so a caller must read the refusal code before asking for the owner,
  // as ReportRefusedLock does.
  m_hrLast = m_pDiscRecorder->get_ExclusiveAccessOwner(&name);
  if (SUCCEEDED(m_hrLast)) owner.AssignWide(name);
  SysFreeString(name);
  return owner;
}

void CDiscRecorder::ReleaseExclusiveAccess() {
  if (m_pDiscRecorder != nullptr) m_hrLast = m_pDiscRecorder->ReleaseExclusiveAccess();
}

// Without a recorder this does nothing; otherwise the platform's result is kept only in m_hrLast,
// and no failure is reported.
void CDiscRecorder::EjectMedia() {
  if (m_pDiscRecorder != nullptr) m_hrLast = m_pDiscRecorder->EjectMedia();
}

void CDiscRecorder::CloseTray() {
  if (m_pDiscRecorder != nullptr) m_hrLast = m_pDiscRecorder->CloseTray();
}
