// The recorder enumerator's wrapper; the unique-id BSTRs are freed as soon as they are converted.
#include "disc/disc_master.h"

CDiscMaster::CDiscMaster() : m_pDiscMaster(nullptr), m_hrLast(S_OK) {}

CDiscMaster::~CDiscMaster() {
  if (m_pDiscMaster != nullptr) m_pDiscMaster->Release();
}

// Creates the enumerator only on the first call. A later call reuses it and runs only the
// environment check again. Failure texts are appended, so they pile up over repeated calls, while
// the unsupported case replaces the whole text.
bool CDiscMaster::Initialize() {
  if (m_pDiscMaster == nullptr) {
    m_hrLast = CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscMaster2,
                                reinterpret_cast<void**>(&m_pDiscMaster));
    // A creation that succeeds without an object is as useless as a failed one.
    if (SUCCEEDED(m_hrLast) && m_pDiscMaster == nullptr) m_hrLast = E_POINTER;
    if (FAILED(m_hrLast)) {
      m_strError.Append("Could not init IDiscMaster2 - Error: ").AppendInt(m_hrLast);
      return false;
    }
  }
  VARIANT_BOOL supported = VARIANT_FALSE;
  m_hrLast = m_pDiscMaster->get_IsSupportedEnvironment(&supported);
  if (FAILED(m_hrLast)) {
    m_strError.Append("IDiscMaster2->get_IsSupportedEnvironment failed! - Error: ").AppendInt(m_hrLast);
    return false;
  }
  // Here m_hrLast holds the query's success code, which FoundNoRecorder reads to tell this case
  // apart from a platform failure.
  if (supported == VARIANT_FALSE) {
    m_strError.Assign("There are no detected drives that are writeable");
    return false;
  }
  return true;
}

// Returns 0 both without an enumerator and on a failed query, so a caller's loop from 0 to the
// count runs no times.
LONG CDiscMaster::GetCount() {
  if (m_pDiscMaster == nullptr) return 0;
  LONG count = 0;
  m_hrLast = m_pDiscMaster->get_Count(&count);
  if (FAILED(m_hrLast)) {
    m_strError.Append("IDiscMaster2->get_Count failed! - Error: ").AppendInt(m_hrLast);
    return 0;
  }
  return count;
}

CUtf8String CDiscMaster::GetUniqueId(LONG index) {
  CUtf8String id;
  // The bound comes from a fresh GetCount, which queries the platform again and sets m_hrLast
  // first.
  if (m_pDiscMaster == nullptr || index >= GetCount()) return id;
  BSTR text = nullptr;
  m_hrLast = m_pDiscMaster->get_Item(index, &text);
  if (FAILED(m_hrLast)) {
    m_strError.Append("IDiscMaster2->get_Item(")
        .AppendInt(index)
        .Append(") failed! - Error: ")
        .AppendInt(m_hrLast);
  } else {
    id.AssignWide(text);
  }
  // Runs on both paths, so the text is freed whether or not get_Item filled it.
  SysFreeString(text);
  return id;
}

CUtf8String CDiscMaster::GetErrorText() const { return m_strError; }
