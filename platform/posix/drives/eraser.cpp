// The eraser.
#include "platform/posix/drives/eraser.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "platform/disc_rules.h"
#include "platform/posix/drives/burn_drive.h"
#include "platform/posix/drives/drive_media.h"
#include "platform/posix/drives/media_types.h"
#include "platform/posix/process/interrupt_guard.h"
#include "platform/posix/process/messages.h"
#include "platform/posix/recorders/disc_signature.h"
#include "platform/posix/recorders/target_file.h"

namespace platform {
namespace posix {

namespace {

// The client name under which the eraser holds a recorder: the one the program's writer gives, so that
// every holder of this program shows under one name, whatever its binary is called.
const char kEraserClientName[] = "morvadyn";

// The erase's progress: libburn counts a blank in steps up to 0x10000, from which the total time is guessed.
class EraseReporter {
 public:
  EraseReporter(EventPoint* events, IDispatch* object)
      : m_pEvents(events),
        m_pObject(object),
        m_start(Clock::now()),
        m_last(m_start - std::chrono::seconds(1)) {}

  void Watch(burn::burn_drive_status status, const burn::burn_progress& progress) {
    if (status != burn::BURN_DRIVE_ERASING && status != burn::BURN_DRIVE_FORMATTING) return;
    Clock::time_point now = Clock::now();
    if (now - m_last < std::chrono::milliseconds(500)) return;
    m_last = now;
    double elapsed = Seconds(now);
    double share = progress.sectors > 0 ? static_cast<double>(progress.sector) / progress.sectors : 0;
    LONG total = share > 0.01 ? static_cast<LONG>(elapsed / share + 0.5) : 0;
    RaiseEraseProgress(m_pEvents, m_pObject, static_cast<LONG>(elapsed), total);
  }
  void Finish() {
    LONG elapsed = static_cast<LONG>(Seconds(Clock::now()));
    RaiseEraseProgress(m_pEvents, m_pObject, elapsed, elapsed);
  }

 private:
  using Clock = std::chrono::steady_clock;
  double Seconds(Clock::time_point now) const { return std::chrono::duration<double>(now - m_start).count(); }

  EventPoint* m_pEvents;
  IDispatch* m_pObject;
  Clock::time_point m_start;
  Clock::time_point m_last;
};

// The setting's names of the media an image file can be erased as.
std::string RewritableMediaNames() {
  std::string names;
  for (int type = IMAPI_MEDIA_TYPE_CDROM; type <= IMAPI_MEDIA_TYPE_MAX; ++type)
    if (IsRewritableMedia(type))
      names += (names.empty() ? "" : ", ") + MediaName(static_cast<IMAPI_MEDIA_PHYSICAL_TYPE>(type));
  return names;
}

// Empties the image file open as fd when it is empty or holds a disc image; anything else (a file a
// setting names by mistake, or on purpose) is left as it is, with the reason on standard error.
HRESULT EmptyImageFile(int fd, const std::string& path) {
  struct stat info;
  if (fstat(fd, &info) != 0) return E_FAIL;
  if (info.st_size != 0 && !HoldsDiscImage(fd)) {
    ReportProblem(
        path +
        ": it holds no disc image (no ISO 9660 volume descriptor at 32 KiB, no UDF anchor at sector "
        "256): it is not emptied");
    return E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE;
  }
  return ftruncate(fd, 0) == 0 ? S_OK : E_FAIL;
}

// Erases the media of the drive at address; targetFd: a stdio drive's file or block device (-1 for an optical
// drive).
HRESULT BlankDrive(const std::string& address, int targetFd, EraseReporter& reporter) {
  GrabbedDrive drive;
  HRESULT hr = drive.Grab(address, false);
  if (FAILED(hr)) return hr;
  MediaFacts facts = ReadMediaFacts(drive.Drive(), targetFd);
  MediaDecision decision = DecideMedia(facts, true);
  if (FAILED(decision.erase)) {
    ReportProblem(MediaRefusal(decision.erase, facts, decision, drive.Drive()));
    return decision.erase;
  }
  InterruptGuard guard;
  TakeBurnProblem();
  bool told = false;  // the reason is on standard error already
  if (decision.eraseHow == EraseHow::kInvalidateHeader) {
    told = !InvalidateHeader(drive.Drive(), targetFd);
    if (told) hr = E_IMAPI_ERASE_DRIVE_FAILED_SPINUP_COMMAND;
  } else if (decision.eraseHow != EraseHow::kNothing) {
    burn::burn_disc_erase(drive.Drive(), decision.eraseHow == EraseHow::kFastBlank ? 1 : 0);
    // libburn cannot cancel a blank: a signal waits for its end, and then ends the process.
    WaitForDrive(drive.Drive(), guard, false,
                 [&](burn::burn_drive_status status, const burn::burn_progress& progress) {
                   reporter.Watch(status, progress);
                 });
    if (!burn::burn_drive_wrote_well(drive.Drive())) hr = E_IMAPI_ERASE_DRIVE_FAILED_SPINUP_COMMAND;
  }
  std::string problem = TakeBurnProblem();
  if (FAILED(hr) || !problem.empty()) {
    if (!told) ReportProblem(problem.empty() ? "the drive could not erase the disc" : problem);
    hr = E_IMAPI_ERASE_DRIVE_FAILED_SPINUP_COMMAND;
  }
  drive.Release(false);
  guard.Finish();
  return hr;
}

}  // namespace

Eraser::Eraser()
    : ComObject(IID_IDiscFormat2Erase, nullptr, {&IID_IConnectionPointContainer}),
      m_pRecorder(nullptr),
      m_pEvents(new EventPoint(IID_DDiscFormat2EraseEvents)) {}

Eraser::~Eraser() {
  if (m_pRecorder != nullptr) m_pRecorder->Release();
  m_pEvents->Release();
}

HRESULT Eraser::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  return FindEventPoint(m_pEvents, riid, ppCP);
}

HRESULT Eraser::put_Recorder(IDiscRecorder2* value) {
  return HoldRecorder(value, &m_pRecorder, E_INVALIDARG);
}

HRESULT Eraser::EraseMedia() {
  if (m_pRecorder == nullptr) return E_IMAPI_RECORDER_REQUIRED;
  const RecorderTarget& target = m_pRecorder->Target();
  if (target.IsImageFile()) {
    if (!IsRewritableMedia(target.imageMedia)) {
      ReportProblem(
          target.path + " (#" + MediaName(target.imageMedia) +
          ") stands in for media that cannot be erased; rewritable ones can: " + RewritableMediaNames());
      return E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED;
    }
    // A missing image file is a blank disc already (looked for by the trusted walk, which never follows a
    // name into another user's file system).
    struct stat info;
    if (SUCCEEDED(CheckTarget(target, &info).code) && info.st_ino == 0) return S_OK;
  }
  // The erase holds the recorder, so a writer elsewhere sees who has it.
  bool taken = false;
  int fd = -1;
  EraseReporter reporter(m_pEvents, static_cast<IDiscFormat2Erase*>(this));
  HRESULT hr = m_pRecorder->BeginExclusiveUse(kEraserClientName, &taken, &fd);
  if (SUCCEEDED(hr)) {
    if (target.IsImageFile())
      hr = EmptyImageFile(fd, target.path);
    else
      hr = BlankDrive(m_pRecorder->BurnAddress(fd), target.kind == RecorderKind::kStdioDrive ? fd : -1,
                      reporter);
  }
  m_pRecorder->EndExclusiveUse(taken);
  if (SUCCEEDED(hr)) reporter.Finish();
  return hr;
}

}  // namespace posix
}  // namespace platform
