// Grabbing and releasing libburn drives, and waiting for their background threads.
#include "platform/posix/burn_drive.h"

#include <unistd.h>

#include <vector>

#include "platform/imapi2.h"
#include "platform/posix/messages.h"

namespace platform {
namespace posix {

GrabbedDrive::~GrabbedDrive() { Release(false); }

HRESULT GrabbedDrive::Grab(const std::string& address, bool loadTray) {
  Release(false);
  if (!StartBurnLibrary()) return E_FAIL;
  std::vector<char> text(address.begin(), address.end());
  text.push_back('\0');
  int result = burn::burn_drive_scan_and_grab(&m_pInfos, text.data(), loadTray ? 1 : 0);
  if (result <= 0) {
    if (m_pInfos != nullptr) burn::burn_drive_info_free(m_pInfos);
    m_pInfos = nullptr;
    TakeBurnProblem();
    // libburn opens drives with O_EXCL: a refused grab of an existing drive means someone else has it.
    return address.compare(0, 6, "stdio:") != 0 && access(address.c_str(), F_OK) == 0
               ? E_IMAPI_RECORDER_LOCKED
               : E_FAIL;
  }
  m_pDrive = m_pInfos[0].drive;
  return S_OK;
}

void GrabbedDrive::Release(bool eject) {
  if (m_pDrive != nullptr) burn::burn_drive_release(m_pDrive, eject ? 1 : 0);
  if (m_pInfos != nullptr) burn::burn_drive_info_free(m_pInfos);
  m_pDrive = nullptr;
  m_pInfos = nullptr;
}

bool WaitForDrive(burn::burn_drive* drive, const InterruptGuard& guard) {
  bool cancelled = false;
  while (burn::burn_drive_get_status(drive, nullptr) == burn::BURN_DRIVE_SPAWNING) usleep(1000);
  while (burn::burn_drive_get_status(drive, nullptr) != burn::BURN_DRIVE_IDLE) {
    if (!cancelled && guard.Interrupted()) {
      burn::burn_drive_cancel(drive);
      cancelled = true;
    }
    usleep(10000);
  }
  return !cancelled;
}

}  // namespace posix
}  // namespace platform
