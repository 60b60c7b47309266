// The recorder class: names from discovery, exclusive access through lock files, tray work through libburn.
#include "platform/posix/recorders/disc_recorder.h"

#include <cctype>

#include "platform/disc_rules.h"
#include "platform/posix/drives/burn_drive.h"
#include "platform/posix/drives/media_types.h"
#include "platform/posix/process/messages.h"
#include "platform/posix/runtime/bstr_text.h"

namespace platform {
namespace posix {

// OwnRecorder looks objects up under this id through FindOwnObject to tell this class's recorders
// from foreign ones.
const IID IID_PosixDiscRecorder = {
    0x6d6f7276, 0x6164, 0x796e, {0x72, 0x65, 0x63, 0x6f, 0x72, 0x64, 0x65, 0x72}};

DiscRecorder::DiscRecorder() : ComObject(IID_IDiscRecorder2, &IID_PosixDiscRecorder) {}

// A recorder of this class that InitializeDiscRecorder has not bound yet also gives null, so
// callers never get one without a target or a lock.
DiscRecorder* OwnRecorder(IDiscRecorder2* recorder) {
  DiscRecorder* own = FindOwnObject<DiscRecorder>(recorder, IID_PosixDiscRecorder);
  return own != nullptr && own->IsInitialized() ? own : nullptr;
}

// The new reference is added before the old one is released, so passing the recorder already held
// never drops its count to zero in between.
HRESULT HoldRecorder(IDiscRecorder2* value, DiscRecorder** holder, HRESULT refused) {
  if (value == nullptr) return E_POINTER;
  DiscRecorder* recorder = OwnRecorder(value);
  if (recorder == nullptr) return refused;
  recorder->AddRef();
  if (*holder != nullptr) (*holder)->Release();
  *holder = recorder;
  return S_OK;
}

// m_pLock marks the object as bound. It is made only after RecorderForId succeeds, so after a
// failed lookup the object stays unbound and the call may be made again.
HRESULT DiscRecorder::InitializeDiscRecorder(BSTR recorderUniqueId) {
  if (m_pLock != nullptr) return E_UNEXPECTED;
  if (recorderUniqueId == nullptr) return E_POINTER;
  if (!RecorderForId(FromBstr(recorderUniqueId), &m_target)) return E_INVALIDARG;
  m_pLock.reset(new ExclusiveLock(m_target));
  return S_OK;
}

HRESULT DiscRecorder::get_VolumePathNames(SAFEARRAY** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  if (m_pLock == nullptr) return E_UNEXPECTED;
  *value = ToBstrArray(m_target.volumePaths);
  return *value == nullptr ? E_OUTOFMEMORY : S_OK;
}

// The name is checked before the binding, so a missing or bad name gives E_POINTER or E_INVALIDARG
// even on an unbound recorder. The force flag is not used.
HRESULT DiscRecorder::AcquireExclusiveAccess(VARIANT_BOOL, BSTR clientName) {
  if (clientName == nullptr) return E_POINTER;
  std::string name = FromBstr(clientName);
  if (!IsValidClientName(name)) return E_INVALIDARG;
  if (m_pLock == nullptr) return E_UNEXPECTED;
  return m_pLock->Acquire(name);
}

HRESULT DiscRecorder::get_ExclusiveAccessOwner(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  if (m_pLock == nullptr) return E_UNEXPECTED;
  *value = ToBstr(m_pLock->Owner());
  return *value == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT DiscRecorder::ReleaseExclusiveAccess() {
  if (m_pLock == nullptr) return E_UNEXPECTED;
  m_pLock->Release();
  return S_OK;
}

HRESULT DiscRecorder::EjectMedia() {
  if (m_pLock == nullptr) return E_UNEXPECTED;
  if (m_target.IsImageFile()) return S_OK;
  GrabbedDrive drive;
  // Grabbing without load and releasing with eject opens the tray. When the grab fails, its code
  // is returned and nothing is ejected.
  HRESULT hr = drive.Grab(BurnAddress(), false);
  if (SUCCEEDED(hr)) drive.Release(true);
  return hr;
}

HRESULT DiscRecorder::CloseTray() {
  if (m_pLock == nullptr) return E_UNEXPECTED;
  if (m_target.IsImageFile()) return S_OK;
  // Grabbing with load closes the tray and waits for the media to be ready.
  GrabbedDrive drive;
  return drive.Grab(BurnAddress(), true);
}

std::string DiscRecorder::BurnAddress() const {
  // A drive at "/dev/sr0" stays "/dev/sr0". Any other kind gets the "stdio:" prefix, so
  // "/tmp/a.iso" becomes "stdio:/tmp/a.iso".
  return m_target.kind == RecorderKind::kDrive ? m_target.path : "stdio:" + m_target.path;
}

std::string DiscRecorder::BurnAddress(int fd) const {
  return m_target.kind == RecorderKind::kDrive ? m_target.path : "stdio:/dev/fd/" + std::to_string(fd);
}

// The recorder must be bound, because m_pLock is used without a check. Acquire can succeed without
// holding the lock when the target cannot be opened, so *taken comes from IsHeld and not from the
// call's success.
HRESULT DiscRecorder::BeginExclusiveUse(const std::string& clientName, bool* taken, int* fd) {
  *taken = false;
  *fd = -1;
  if (!m_pLock->IsHeld()) {
    HRESULT hr = m_pLock->Acquire(clientName);
    if (FAILED(hr)) return hr;
    *taken = m_pLock->IsHeld();
  }
  *fd = m_pLock->TargetFd();
  // libburn opens a drive's node itself and tells why it cannot (no permission, another holder): a lock
  // that could not be taken on a node it may still open is no reason to stop here.
  if (*fd >= 0 || m_target.kind == RecorderKind::kDrive) return S_OK;
  // Only a target other than a drive gets here, with no fd, because OpenTarget failed. The lock's
  // recorded problem supplies both the reason and the code.
  ReportProblem(m_pLock->Problem().reason);
  return m_pLock->Problem().code;
}

void DiscRecorder::EndExclusiveUse(bool taken) {
  // Pass the *taken from BeginExclusiveUse, so only a lock taken for this use is given back.
  if (taken) m_pLock->Release();
}

HRESULT DiscRecorder::GrabQuietly(GrabbedDrive* drive) {
  // Quietly: the write or erase that follows grabs again and says why it cannot.
  int fd = m_pLock->TargetFd();
  // The fd held since BeginExclusiveUse is used when there is one, so libburn reaches the file
  // that was checked. Without it, the path is used.
  return drive->Grab(fd >= 0 ? BurnAddress(fd) : BurnAddress(), false, false);
}

HRESULT DiscRecorder::FreeBlocks(int64_t* blocks) {
  *blocks = 0;
  // *blocks stays 0 for every kind other than a drive.
  if (m_target.kind != RecorderKind::kDrive) return E_NOTIMPL;
  GrabbedDrive drive;
  HRESULT hr = GrabQuietly(&drive);
  return FAILED(hr) ? hr : FreeBlocksOfMedia(drive.Drive(), blocks);
}

HRESULT DiscRecorder::MediaType(IMAPI_MEDIA_PHYSICAL_TYPE* type) {
  *type = IMAPI_MEDIA_TYPE_UNKNOWN;
  if (m_target.IsImageFile()) {
    *type = m_target.imageMedia;
    return S_OK;
  }
  GrabbedDrive drive;
  HRESULT hr = GrabQuietly(&drive);
  if (FAILED(hr)) return hr;
  // An empty drive gives its own error instead of an unknown media type.
  if (burn::burn_disc_get_status(drive.Drive()) == burn::BURN_DISC_EMPTY)
    return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
  int profile = 0;
  char name[80];
  // A non-positive result leaves *type at IMAPI_MEDIA_TYPE_UNKNOWN and returns E_FAIL.
  if (burn::burn_disc_get_profile(drive.Drive(), &profile, name) <= 0) return E_FAIL;
  *type = MediaTypeOfProfile(profile);
  return S_OK;
}

}  // namespace posix
}  // namespace platform
