// The eraser.
#include "platform/posix/eraser.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/disc_rules.h"
#include "platform/posix/burn_drive.h"
#include "platform/posix/drive_media.h"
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
  MediaDecision decision = DecideMedia(ReadMediaFacts(drive.Drive()), true);
  if (FAILED(decision.erase)) {
    ReportProblem(MediaRefusal(decision.erase, drive.Drive()));
    return decision.erase;
  }
  InterruptGuard guard;
  TakeBurnProblem();
  if (decision.eraseHow == EraseHow::kInvalidateHeader) {
    if (!InvalidateHeader(drive.Drive())) hr = E_IMAPI_ERASE_DRIVE_FAILED_ERASE_COMMAND;
  } else if (decision.eraseHow != EraseHow::kNothing) {
    burn::burn_disc_erase(drive.Drive(), decision.eraseHow == EraseHow::kFastBlank ? 1 : 0);
    // libburn cannot cancel a blank: a signal waits for its end, and then ends the process.
    WaitForDrive(drive.Drive(), guard, false);
    if (!burn::burn_drive_wrote_well(drive.Drive())) hr = E_IMAPI_ERASE_DRIVE_FAILED_ERASE_COMMAND;
  }
  std::string problem = TakeBurnProblem();
  if (FAILED(hr) || !problem.empty()) {
    ReportProblem(problem.empty() ? "the drive could not erase the disc" : problem);
    hr = E_IMAPI_ERASE_DRIVE_FAILED_ERASE_COMMAND;
  }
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
