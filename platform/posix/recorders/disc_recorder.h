// MsftDiscRecorder2 on Linux: one recorder (an optical drive or an image file), its names, its exclusive
// access, eject and close tray.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "platform/imapi2.h"
#include "platform/posix/recorders/exclusive_lock.h"
#include "platform/posix/recorders/recorders.h"
#include "platform/posix/runtime/com_object.h"

namespace platform {
namespace posix {

class GrabbedDrive;

/// The private interface id under which a DiscRecorder hands out itself, so the data writer and the
/// eraser can tell their own recorders from foreign ones.
extern const IID IID_PosixDiscRecorder;

class DiscRecorder : public ComObject<DiscRecorder, IDiscRecorder2> {
 public:
  DiscRecorder();

  /// Binds to the recorder with this unique id, or to the image file or recorder a path names
  /// (RecorderForId; E_INVALIDARG, with the reason on standard error, when there is none; E_UNEXPECTED when
  /// already bound).
  HRESULT STDMETHODCALLTYPE InitializeDiscRecorder(BSTR recorderUniqueId) override;
  HRESULT STDMETHODCALLTYPE get_VolumePathNames(SAFEARRAY** value) override;
  /// clientName: 1-63 bytes of letters, digits, space and . , : ; - _ (E_INVALIDARG otherwise).
  HRESULT STDMETHODCALLTYPE AcquireExclusiveAccess(VARIANT_BOOL force, BSTR clientName) override;
  HRESULT STDMETHODCALLTYPE get_ExclusiveAccessOwner(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE ReleaseExclusiveAccess() override;
  /// Image files: nothing to do.
  HRESULT STDMETHODCALLTYPE EjectMedia() override;
  HRESULT STDMETHODCALLTYPE CloseTray() override;

  bool IsInitialized() const { return m_pLock != nullptr; }
  const RecorderTarget& Target() const { return m_target; }
  /// libburn's address of the recorder ("/dev/sr0" or "stdio:/path/disc.iso").
  std::string BurnAddress() const;
  /// libburn's address of the recorder whose target is open as fd (BeginExclusiveUse): a drive's node, or
  /// "stdio:/dev/fd/N", so libburn writes the file that was opened and checked, not whatever the path
  /// leads to by then.
  std::string BurnAddress(int fd) const;

  /// Makes sure the recorder is held exclusively for one write or erase: when this object already holds
  /// it nothing changes, otherwise it is taken under clientName and *taken is set, for EndExclusiveUse.
  /// Then *fd is the target, opened once for the whole use; a target that cannot be used fails the call
  /// with its problem's code, and the reason goes to standard error.
  HRESULT BeginExclusiveUse(const std::string& clientName, bool* taken, int* fd);
  void EndExclusiveUse(bool taken);

  /// The media in the recorder: the configured media of an image file, the profile of a drive's media.
  HRESULT MediaType(IMAPI_MEDIA_PHYSICAL_TYPE* type);
  /// The blocks a write can put on a drive's media (FreeBlocksOfMedia); E_NOTIMPL for image files and stdio
  /// drives, whose room the write itself checks.
  HRESULT FreeBlocks(int64_t* blocks);

 private:
  ~DiscRecorder() override = default;
  /// Grabs the recorder's drive without a word on standard error.
  HRESULT GrabQuietly(GrabbedDrive* drive);

  RecorderTarget m_target;
  std::unique_ptr<ExclusiveLock> m_pLock;
};

/// The posix recorder behind an IDiscRecorder2, or null for a foreign or uninitialised one. No reference
/// is added: the caller keeps its own on the interface.
DiscRecorder* OwnRecorder(IDiscRecorder2* recorder);

/// Puts a reference to the posix recorder behind value into *holder, releasing the one held before.
/// E_POINTER for null; refused for a foreign or uninitialised recorder (*holder is then unchanged).
HRESULT HoldRecorder(IDiscRecorder2* value, DiscRecorder** holder, HRESULT refused);

}  // namespace posix
}  // namespace platform
