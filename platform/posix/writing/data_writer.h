// MsftDiscFormat2Data on libburn: writes an image stream to a drive's media or into an image file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/imapi2.h"
#include "platform/posix/image/image_file_stream.h"
#include "platform/posix/image/image_stream.h"
#include "platform/posix/recorders/disc_recorder.h"
#include "platform/posix/runtime/com_object.h"
#include "platform/posix/writing/progress_events.h"

namespace platform {
namespace posix {

/// During a write: why the source's reads failed, "" while they did not (text null when the source cannot
/// tell); told when the source has said so on standard error itself.
struct SourceReadFailure {
  std::function<std::string()> text;
  bool told = false;
};

/// Offers IDiscFormat2Data, IConnectionPointContainer (DDiscFormat2DataEvents: the write's progress) and
/// IBurnVerification (how much of a write is read back before it reports success).
class DataWriter
    : public ComObject<DataWriter, IDiscFormat2Data, IConnectionPointContainer, IBurnVerification> {
 public:
  DataWriter();

  /// True for the platform's own initialised recorders; E_INVALIDARG for an uninitialised one.
  HRESULT STDMETHODCALLTYPE IsRecorderSupported(IDiscRecorder2* recorder, VARIANT_BOOL* value) override;
  /// E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED for a recorder that is not the platform's own or not initialised.
  HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) override;
  /// The name under which Write holds the recorder when the caller does not (E_IMAPI_DF2DATA_CLIENT_NAME_
  /// IS_NOT_VALID for a name exclusive access would refuse).
  HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(SAFEARRAY** value) override;
  HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) override;
  /// The blocks a write can put on a drive's disc as it is; the refusal a write would meet (no disc, a disc
  /// that holds data, ...); E_NOTIMPL for image files and stdio drives.
  HRESULT STDMETHODCALLTYPE get_FreeSectorsOnMedia(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_ForceMediaToBeClosed(VARIANT_BOOL value) override;
  /// Writes the platform's own image stream, or an image file's stream as the file is
  /// (E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED for another), in one session, synchronously. An image file that
  /// changes size or cannot be read while it is burnt fails the write (E_FAIL, the reason on standard
  /// error). Refuses media that hold data (E_IMAPI_DF2DATA_MEDIA_NOT_BLANK; a non-empty image
  /// file is never touched, nor a drive's rewritable disc with anything in its first 64 KiB) and images
  /// larger than the media
  /// (E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA). A failed or interrupted write leaves an image file
  /// empty; a signal before the drive's first sector leaves its disc untouched (E_IMAPI_REQUEST_CANCELLED).
  /// An image file or a stdio drive's file or block device is flushed to its storage at the end (a write
  /// error there fails the write), and a regular file ends where the image does. Once written, the
  /// session is read back from the medium (not from the system's cache) and compared with checksums of
  /// the bytes sent, at the level get_BurnVerificationLevel gives; a difference or a read error fails the
  /// write (E_FAIL, the reason on standard error). A target that can only be written is refused unless the
  /// level is none. Progress goes to the DDiscFormat2DataEvents sinks, on the calling thread.
  HRESULT STDMETHODCALLTYPE Write(IStream* data) override;

  /// The point for DDiscFormat2DataEvents; CONNECT_E_NOCONNECTION for any other interface.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  /// E_INVALIDARG for a value that is no level. The level chosen stays for every later write.
  HRESULT STDMETHODCALLTYPE put_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL value) override;
  /// The level a write uses: the one put, else the platform setting MORVADYN_VERIFY, else quick.
  HRESULT STDMETHODCALLTYPE get_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL* value) override;

 private:
  ~DataWriter() override;
  /// What a write takes its sectors from: the image built of a folder, or an image file as it is.
  struct Source {
    int64_t sizeBytes;
    int64_t headSectors;                   // the sectors at the start a quick read-back checks
    std::function<::burn_source*()> take;  // the source for the one write; null when taken before
    std::function<std::string()> lost;     // after the write: why the disc does not hold what the source
                                           // stood for; "" when it does
    SourceReadFailure readFailure;
  };
  /// Write, once the recorder is held and its target open as fd.
  HRESULT WriteHeld(const Source& image, int fd);

  DiscRecorder* m_pRecorder;
  std::string m_clientName;
  bool m_bForceClose;
  EventPoint* m_pEvents;
  IMAPI_BURN_VERIFICATION_LEVEL m_level;
  bool m_bLevelSet;
};

}  // namespace posix
}  // namespace platform
