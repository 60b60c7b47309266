// A libburn drive grabbed for one operation, and the wait for its background work.
#pragma once

#include <libburn/libburn.h>

#include <string>

#include "platform/posix/interrupt_guard.h"
#include "platform/wintypes.h"

namespace platform {
namespace posix {

class GrabbedDrive {
 public:
  GrabbedDrive() = default;
  /// Releases the drive if grabbed (without ejecting).
  ~GrabbedDrive();
  GrabbedDrive(const GrabbedDrive&) = delete;
  GrabbedDrive& operator=(const GrabbedDrive&) = delete;

  /// Grabs the drive at address ("/dev/sr0", or "stdio:PATH" for an image file); loadTray closes the tray.
  /// S_OK, or E_IMAPI_RECORDER_LOCKED when another program has the drive, E_FAIL otherwise.
  HRESULT Grab(const std::string& address, bool loadTray);
  burn::burn_drive* Drive() const { return m_pDrive; }
  /// Releases the drive, ejecting the media when eject is true.
  void Release(bool eject);

 private:
  burn::burn_drive_info* m_pInfos = nullptr;
  burn::burn_drive* m_pDrive = nullptr;
};

/// Waits for burn_disc_write or burn_disc_erase to end. When the guard notes an interrupting signal, the
/// drive's work is cancelled and waited for. Returns false when it was interrupted.
bool WaitForDrive(burn::burn_drive* drive, const InterruptGuard& guard);

}  // namespace posix
}  // namespace platform
