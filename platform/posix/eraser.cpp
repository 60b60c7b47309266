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

// The client name under which the eraser holds a recorder: the one the program's writer gives, so that
// every holder of this program shows under one name, whatever its binary is called.
const char kEraserClientName[] = "morvadyn";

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
      hr = BlankDrive(m_pRecorder->BurnAddress(fd));
  }
  m_pRecorder->EndExclusiveUse(taken);
  return hr;
}

}  // namespace posix
}  // namespace platform
