// The data writer's wrapper. Its error texts are kept for a debugger, not printed: the burn sequence
// reports a failure with its own line.
#include "disc/data_writer.h"

CDiscFormatData::CDiscFormatData()
    : m_pDiscFormatData(nullptr), m_psaSupportedMediaTypes(nullptr), m_hrLast(S_OK), m_bForceClose(0) {}

CDiscFormatData::~CDiscFormatData() {
  if (m_pDiscFormatData != nullptr) m_pDiscFormatData->Release();
  if (m_psaSupportedMediaTypes != nullptr) SafeArrayDestroy(m_psaSupportedMediaTypes);
}

bool CDiscFormatData::Initialize(CDiscRecorder* pDiscRecorder) {
  if (pDiscRecorder == nullptr) {
    m_strError.Assign("Error - CDiscFormatData::Initialize - pDiscRecorder is NULL");
    return false;
  }
  m_hrLast = CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscFormat2Data,
                              reinterpret_cast<void**>(&m_pDiscFormatData));
  if (SUCCEEDED(m_hrLast) && m_pDiscFormatData == nullptr) m_hrLast = E_POINTER;
  if (FAILED(m_hrLast)) {
    m_strError.Assign("Unable to Initialize IDiscFormat2Data - Error: ").AppendInt(m_hrLast);
    return false;
  }

  // Only the flag decides: the call's own result is kept but not looked at.
  VARIANT_BOOL supported = VARIANT_FALSE;
  m_hrLast = m_pDiscFormatData->IsRecorderSupported(pDiscRecorder->m_pDiscRecorder, &supported);
  if (supported == VARIANT_FALSE) {
    // The code that says why: the call's own when it failed, else the writer's for such a recorder.
    if (SUCCEEDED(m_hrLast)) m_hrLast = E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED;
    m_strError.Assign("Recorder not supported");
    return false;
  }

  m_hrLast = m_pDiscFormatData->put_Recorder(pDiscRecorder->m_pDiscRecorder);
  if (FAILED(m_hrLast)) {
    m_strError.Assign("IDiscFormat2Data->put_Recorder Failed - Error: ").AppendInt(m_hrLast);
    return false;
  }

  CUtf8String name(kClientName);
  BSTR client = SysAllocString(name.GetWide());
  m_hrLast = m_pDiscFormatData->put_ClientName(client);
  SysFreeString(client);
  if (FAILED(m_hrLast)) {
    m_strError.Assign("IDiscFormat2Data->put_ClientName Failed - Error: ").AppendInt(m_hrLast);
    return false;
  }

  m_hrLast = m_pDiscFormatData->get_SupportedMediaTypes(&m_psaSupportedMediaTypes);
  if (FAILED(m_hrLast)) {
    m_strError.Assign("IDiscFormat2Data->get_SupportedMediaTypes Failed - Error: ").AppendInt(m_hrLast);
    return false;
  }
  return true;
}

bool CDiscFormatData::Write(IStream* pStream) {
  if (m_pDiscFormatData == nullptr || pStream == nullptr) return false;
  m_pDiscFormatData->put_ForceMediaToBeClosed(m_bForceClose != 0 ? VARIANT_TRUE : VARIANT_FALSE);
  m_hrLast = m_pDiscFormatData->Write(pStream);
  if (FAILED(m_hrLast)) {
    m_strError.Assign("IDiscFormat2Data->Write Failed! Error: ").AppendInt(m_hrLast);
    return false;
  }
  return true;
}
