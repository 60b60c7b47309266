// CDiscMaster, the wrapper of the platform's recorder enumerator: the environment check, the number of
// recorders and their unique ids, with a readable account of what failed.
#pragma once

#include "platform/imapi2.h"
#include "support/utf8_string.h"

class CDiscMaster {
 public:
  /// No platform object, empty error text.
  CDiscMaster();
  /// Releases the enumerator.
  ~CDiscMaster();
  CDiscMaster(const CDiscMaster&) = delete;
  CDiscMaster& operator=(const CDiscMaster&) = delete;

  /// True when the enumerator exists (made on the first call) and the environment supports recording. A
  /// failure appends "Could not init IDiscMaster2 - Error: <code>" or
  /// "IDiscMaster2->get_IsSupportedEnvironment failed! - Error: <code>" to the error text; an unsupported
  /// environment replaces the text with "There are no detected drives that are writeable".
  bool Initialize();
  /// Number of recorders; 0 without an enumerator or when the query fails (which is appended to the text).
  LONG GetCount();
  /// The unique id of the recorder at index (from 0); the empty text when index is out of range or the
  /// query fails (appended to the text as "IDiscMaster2->get_Item(<index>) failed! - Error: <code>").
  CUtf8String GetUniqueId(LONG index);
  /// After Initialize failed: whether only because the enumerator knows no recorder it can use.
  bool FoundNoRecorder() const { return m_pDiscMaster != nullptr && SUCCEEDED(m_hrLast); }
  /// A copy of the error text; codes are written in signed decimal.
  CUtf8String GetErrorText() const;

 private:
  IDiscMaster2* m_pDiscMaster;
  HRESULT m_hrLast;
  CUtf8String m_strError;
};
