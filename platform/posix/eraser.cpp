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

HRESULT EmptyImageFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return errno == ENOENT ? S_OK : errno == EACCES ? E_IMAPI_RECORDER_MEDIA_WRITE_PROTECTED : E_FAIL;
  struct stat info;
  HRESULT hr = S_OK;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    hr = E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED;
  else if (ftruncate(fd, 0) != 0)
    hr = E_FAIL;
  close(fd);
  return hr;
}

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
  // The erase holds the recorder under the program's own name, so a writer elsewhere sees who has it.
  bool taken = false;
  HRESULT hr = m_pRecorder->BeginExclusiveUse(program_invocation_short_name, &taken);
  if (FAILED(hr)) return hr;
  const RecorderTarget& target = m_pRecorder->Target();
  if (target.isImage)
    hr = IsRewritableMedia(target.imageMedia) ? EmptyImageFile(target.uniqueId)
                                              : E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED;
  else
    hr = BlankDrive(m_pRecorder->BurnAddress());
  m_pRecorder->EndExclusiveUse(taken);
  return hr;
}

}  // namespace posix
}  // namespace platform
