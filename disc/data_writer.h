// CDiscFormatData, the wrapper of the platform's data writer: bound to one recorder under the client name,
// it writes one image stream, closing the media when asked.
#pragma once

#include "disc/disc_recorder.h"

class CDiscFormatData {
 public:
  /// No platform object, empty error text, force-close 0.
  CDiscFormatData();
  /// Releases the data writer and frees the supported media type list.
  ~CDiscFormatData();
  CDiscFormatData(const CDiscFormatData&) = delete;
  CDiscFormatData& operator=(const CDiscFormatData&) = delete;

  /// Creates the data writer and binds it to the recorder under kClientName; false, with the reason in
  /// m_strError, when the recorder is null or unsupported or any platform step fails. Prints nothing.
  bool Initialize(CDiscRecorder* pDiscRecorder);
  /// Tells the writer whether to close the media (m_bForceClose, always sent) and writes the stream; false
  /// without a writer or stream, or when the platform's write fails. Takes no reference to the stream.
  bool Write(IStream* pStream);

  IDiscFormat2Data* m_pDiscFormatData;
  SAFEARRAY* m_psaSupportedMediaTypes;
  HRESULT m_hrLast;
  CUtf8String m_strError;
  int32_t m_bForceClose;
};
