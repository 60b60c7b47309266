// The eraser.
#include "platform/posix/eraser.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/disc_rules.h"
#include "platform/posix/burn_drive.h"
#include "platform/posix/interrupt_guard.h"
#include "platform/posix/media_types.h"
#include "platform/posix/messages.h"

namespace platform {
namespace posix {

namespace {

// The client name under which the eraser holds a recorder: the one the program's writer gives, so that
// every holder of this program shows under one name, whatever its binary is called.
const char kEraserClientName[] = "morvadyn";

HRESULT BlankDrive(const std::string& address) {
  GrabbedDrive drive;
  HRESULT hr = drive.Grab(address, false);
  if (FAILED(hr)) return hr;
  if (burn::burn_disc_get_status(drive.Drive()) == burn::BURN_DISC_EMPTY)
    return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
  if (!burn::burn_disc_erasable(drive.Drive())) return E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED;
  InterruptGuard guard;
  TakeBurnProblem();
  burn::burn_disc_erase(drive.Drive(), 1);
  bool finished = WaitForDrive(drive.Drive(), guard);
  if (!finished)
    hr = E_IMAPI_REQUEST_CANCELLED;
  else if (!TakeBurnProblem().empty())
    hr = E_IMAPI_ERASE_DRIVE_FAILED_ERASE_COMMAND;
  drive.Release(false);
  guard.Finish();
  return hr;
}

}  // namespace

Eraser::Eraser() : ComObject(IID_IDiscFormat2Erase), m_pRecorder(nullptr) {}

Eraser::~Eraser() {
  if (m_pRecorder != nullptr) m_pRecorder->Release();
}

HRESULT Eraser::put_Recorder(IDiscRecorder2* value) {
  return HoldRecorder(value, &m_pRecorder, E_INVALIDARG);
}

HRESULT Eraser::EraseMedia() {
  if (m_pRecorder == nullptr) return E_IMAPI_RECORDER_REQUIRED;
  const RecorderTarget& target = m_pRecorder->Target();
  if (target.isImage) {
    if (!IsRewritableMedia(target.imageMedia)) return E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED;
    // A missing image file is a blank disc already.
    struct stat info;
    if (lstat(target.path.c_str(), &info) != 0 && errno == ENOENT) return S_OK;
  }
  // The erase holds the recorder, so a writer elsewhere sees who has it.
  bool taken = false;
  int fd = -1;
  HRESULT hr = m_pRecorder->BeginExclusiveUse(kEraserClientName, &taken, &fd);
  if (SUCCEEDED(hr)) {
    if (target.isImage)
      hr = ftruncate(fd, 0) == 0 ? S_OK : E_FAIL;
    else
      hr = BlankDrive(m_pRecorder->BurnAddress());
  }
  m_pRecorder->EndExclusiveUse(taken);
  return hr;
}

}  // namespace posix
}  // namespace platform
