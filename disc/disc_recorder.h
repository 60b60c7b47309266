// CDiscRecorder, the wrapper of one platform recorder: opened by its unique id, it gives its volume path
// names, takes and gives back exclusive access under the client name, ejects the media and closes the tray.
#pragma once

#include "platform/imapi2.h"
#include "support/utf8_string.h"

/// The name under which the program holds a recorder and writes to it; other programs see it as the owner.
extern const char* const kClientName;

class CDiscRecorder {
 public:
  /// No platform object, no volume paths, empty identifier.
  CDiscRecorder();
  /// Releases the platform recorder and frees the volume path array.
  ~CDiscRecorder();
  CDiscRecorder(const CDiscRecorder&) = delete;
  CDiscRecorder& operator=(const CDiscRecorder&) = delete;

  /// Creates the platform recorder, binds it to uniqueId and fetches its volume path names; false when any
  /// step fails (m_hrLast holds the code). Called once per object.
  bool Initialize(const CUtf8String& uniqueId);
  /// Number of volume path names; 0 without an array.
  LONG GetVolumePathCount() const;
  /// The volume path name at index as UTF-8; the empty text when index is not below the count.
  CUtf8String GetVolumePath(ULONG index) const;
  /// Takes exclusive access (forced) under kClientName; false when the platform refuses or there is no
  /// platform recorder (then without a platform call).
  bool AcquireExclusiveAccess();
  /// The client name holding exclusive access; the empty text on any failure.
  CUtf8String GetExclusiveAccessOwner();
  /// The platform calls of the same names; their results are only kept in m_hrLast.
  void ReleaseExclusiveAccess();
  void EjectMedia();
  void CloseTray();

  // The data writer and the erase hand m_pDiscRecorder to the platform; the erase keeps its own calls'
  // results in m_hrLast.
  IDiscRecorder2* m_pDiscRecorder;
  SAFEARRAY* m_psaVolumePaths;
  HRESULT m_hrLast;
  CUtf8String m_strUniqueId;
};
