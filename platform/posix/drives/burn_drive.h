// A libburn drive grabbed for one operation, the honest reason when it cannot be, and the wait for its
// background work.
#pragma once

#include <libburn/libburn.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/posix/drives/drive_media.h"
#include "platform/posix/process/interrupt_guard.h"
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

  /// Grabs the drive at address ("/dev/sr0", or "stdio:PATH" for a file or block device); loadTray closes
  /// the tray. A device node (a stdio drive's block device too) is looked at first, so that a busy one
  /// costs no wait and each cause has its own result: E_IMAPI_RECORDER_LOCKED when it is mounted or another
  /// process has it open exclusively, E_ACCESSDENIED without permission, E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE
  /// when it is no optical drive, E_FAIL otherwise. With report, the reason goes to standard error as one
  /// line.
  HRESULT Grab(const std::string& address, bool loadTray, bool report = true);
  burn::burn_drive* Drive() const { return m_pDrive; }
  /// Releases the drive, ejecting the media when eject is true.
  void Release(bool eject);

 private:
  burn::burn_drive_info* m_pInfos = nullptr;
  burn::burn_drive* m_pDrive = nullptr;
};

/// Why the device node at path cannot be grabbed (as an optical drive when optical; a stdio drive's block
/// device otherwise, which must not be mounted or in use): S_OK when nothing stands in the way, else the
/// result code of GrabbedDrive::Grab and, in *reason, who or what is in the way.
HRESULT CheckDriveNode(const std::string& path, bool optical, std::string* reason);

/// Why optical drive nodes of this machine (/dev/sr*) that the drive scan cannot open are of no use to this
/// user: one reason per node this user has no permission for ("no permission to use /dev/sr0 (it belongs
/// to the group cdrom)").
std::vector<std::string> DriveNodesRefused();

/// What the grabbed drive reports of its media. Overwritable media that libburn calls blank are looked at:
/// their first 64 KiB, and the signatures libblkid knows. targetFd: a stdio drive's file or block device,
/// probed whole; -1 for an optical drive, whose head (the first MiB) is read through libburn.
MediaFacts ReadMediaFacts(burn::burn_drive* drive, int targetFd);

/// Why the media in the grabbed drive cannot be written or erased (refusal: the decision's result that
/// failed), as a line for standard error; no disc in a drive whose tray is open is told so.
std::string MediaRefusal(HRESULT refusal, const MediaFacts& facts, const MediaDecision& decision,
                         burn::burn_drive* drive);

/// The blocks a write can put on the media in the grabbed optical drive, as they are now (new media the
/// write formats first: as their default format leaves them). The decision's refusal when the write would
/// refuse the media; E_FAIL when libburn cannot tell.
HRESULT FreeBlocksOfMedia(burn::burn_drive* drive, int64_t* blocks);

/// What lines for standard error call the media in the grabbed drive: "the disc (DVD+RW)", or a stdio
/// drive's path.
std::string MediumName(burn::burn_drive* drive);

/// Makes overwritable media blank again: their headers become zeros (the first MiB of a disc, the first
/// 64 KiB of a stdio drive), and so does every signature libblkid finds on a stdio drive's targetFd (-1
/// for an optical drive). False, with the reason on standard error, when the drive refused the write.
bool InvalidateHeader(burn::burn_drive* drive, int targetFd);

/// Told, about every hundredth of a second while a drive works, what it is doing.
using DriveWatch = std::function<void(burn::burn_drive_status status, const burn::burn_progress& progress)>;

/// Waits for burn_disc_write, burn_disc_erase or burn_disc_format to end. When the guard notes an
/// interrupting signal, cancellable work (a write) is cancelled and waited for, and false is returned;
/// work the drive cannot stop runs to its end (a terminal is told so) and true is returned. watch, when
/// given, sees each state polled.
bool WaitForDrive(burn::burn_drive* drive, const InterruptGuard& guard, bool cancellable = true,
                  const DriveWatch& watch = nullptr);

}  // namespace posix
}  // namespace platform
