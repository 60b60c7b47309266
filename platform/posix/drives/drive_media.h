// What a drive's media allow, decided in one place from what libburn reports of them: whether a write may
// start, how it is prepared and written, and how the media are erased; and the reasons told when they
// cannot be.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace platform {
namespace posix {

/// libburn's view of the disc (its burn_disc_status, without the library's types).
enum class DiscStatus { kEmpty, kBlank, kAppendable, kFull, kUnusable };

/// The profile libburn gives its "stdio:" pseudo-drives (files and block devices), which behave like
/// DVD-RAM.
constexpr int kStdioProfile = 0xffff;

/// What the drive reports of its media.
struct MediaFacts {
  int profile = 0;  // libburn's profile number (0 = none, 0xffff = a stdio pseudo-drive)
  DiscStatus status = DiscStatus::kEmpty;
  /// The media hold data: their first 64 KiB are not all zeros, or libblkid knows a signature on them (a
  /// file system or partition table, wherever it keeps it). Looked for only on media that libburn calls
  /// blank whatever they hold, so meaningful for overwritable media alone.
  bool holdsData = false;
  /// What libblkid recognised ("btrfs", "gpt, vfat"); empty when it found nothing.
  std::string signatures;
  /// libburn's burn_disc_erasable: the media can be blanked in their current state.
  bool erasable = false;
  /// The media were never formatted (BD-RE, DVD-RAM and DVD+RW fresh from the box).
  bool unformatted = false;
  /// libburn can write the target but not read it (a character device such as /dev/null: its drive role 3).
  bool writeOnly = false;
  /// No disc, because the drive's tray is open.
  bool trayOpen = false;
};

enum class EraseHow {
  kNothing,           // already blank: succeed without touching the media
  kFastBlank,         // blank the table of contents (CD-RW)
  kFullBlank,         // blank every sector (sequential DVD-RW: a fast blank leaves it able to do DAO only)
  kInvalidateHeader,  // overwrite the headers with zeros (overwritable media: no blanking exists)
};

struct MediaDecision {
  /// S_OK when a write may start; otherwise the result code that says why not.
  HRESULT write = S_OK;
  /// Format the media before the first write: new DVD-RAM and BD-RE (libburn formats a new DVD+RW itself as
  /// it writes, and closes it after).
  bool formatFirst = false;
  /// The write leaves the disc open for more sessions (only sequential media that allow them, and only
  /// when the caller did not ask to close it).
  bool leaveOpen = false;
  /// The caller did not ask to close the disc, but the media take one session only: the write closes it.
  bool closedAnyway = false;
  /// S_OK when the media can be erased (how: eraseHow); otherwise the result code that says why not.
  HRESULT erase = S_OK;
  EraseHow eraseHow = EraseHow::kNothing;
};

/// The one decision on a drive's media. closeMedia: the caller wants the disc closed after the write;
/// readBack: the write is to be read back afterwards (a target that can only be written cannot be).
MediaDecision DecideMedia(const MediaFacts& facts, bool closeMedia, bool readBack = true);

/// Whether libburn writes a profile in place (random access), so that it reports such media blank
/// whatever they hold and their contents must be looked at to know.
bool IsOverwritableProfile(int profile);

/// Why the media cannot be written or erased, as a line for standard error. refusal: the decision's write
/// or erase result that failed; medium: what the line calls them ("the disc (DVD+RW)", or a stdio drive's
/// path).
std::string RefusalReason(HRESULT refusal, const MediaFacts& facts, const MediaDecision& decision,
                          const std::string& medium);

/// The line told when a write the caller wanted left open closes the media instead, because the drive
/// offers no way of writing them that leaves them open, or the media take one session only.
std::string ClosedInsteadReason(int profile, const std::string& medium);

/// Why a write or erase finds no disc in the drive at path whose tray is open, and how to go on.
std::string TrayOpenReason(const std::string& path);

}  // namespace posix
}  // namespace platform
