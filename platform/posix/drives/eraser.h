// MsftDiscFormat2Erase: empties an image file, or makes a drive's rewritable media blank through libburn.
#pragma once

#include "platform/imapi2.h"
#include "platform/posix/recorders/disc_recorder.h"
#include "platform/posix/runtime/com_object.h"
#include "platform/posix/writing/progress_events.h"

namespace platform {
namespace posix {

/// Offers IDiscFormat2Erase and IConnectionPointContainer (DDiscFormat2EraseEvents: the erase's progress).
class Eraser : public ComObject<Eraser, IDiscFormat2Erase, IConnectionPointContainer> {
 public:
  Eraser();

  /// E_INVALIDARG for a recorder that is not the platform's own.
  HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) override;
  /// Synchronous. Holds the recorder exclusively meanwhile (E_IMAPI_RECORDER_LOCKED when another holder
  /// has it). Media that cannot be erased (an image file standing in
  /// for write-once media included): E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED; no media:
  /// E_IMAPI_RECORDER_MEDIA_NO_MEDIA; a drive's failure: E_IMAPI_ERASE_DRIVE_FAILED_SPINUP_COMMAND. A drive's
  /// erase cannot be stopped: an interrupting signal ends the process once it is over. Progress goes to the
  /// DDiscFormat2EraseEvents sinks on the calling thread: about every half second while a drive blanks, and
  /// once when the erase is over.
  HRESULT STDMETHODCALLTYPE EraseMedia() override;

  /// The point for DDiscFormat2EraseEvents; CONNECT_E_NOCONNECTION for any other interface.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

 private:
  ~Eraser() override;

  DiscRecorder* m_pRecorder;
  EventPoint* m_pEvents;
};

}  // namespace posix
}  // namespace platform
