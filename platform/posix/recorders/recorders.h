// The recorders of this machine: the optical drives libburn's scan finds and the entries of the platform
// setting MORVADYN_RECORDERS (";"-separated "[DRIVE=]TARGET[#MEDIA]", TARGET a device node or an image file).
#pragma once

#include <string>
#include <vector>

#include "platform/imapi2.h"
#include "platform/wintypes.h"

namespace platform {
namespace posix {

/// The name of the recorder setting in the environment.
extern const char kRecorderSettingName[];

/// What a recorder writes to: an image file standing in for a disc (blank while empty), an optical drive,
/// or one of libburn's "stdio:" pseudo-drives (a file or block device that libburn drives like a DVD-RAM).
enum class RecorderKind { kImageFile, kDrive, kStdioDrive };

struct RecorderTarget {
  /// The device node of a drive ("/dev/sr0"), the absolute path of an image file, or "stdio:" and the
  /// absolute path of a pseudo-drive's file.
  std::string uniqueId;
  RecorderKind kind = RecorderKind::kDrive;
  bool IsImageFile() const { return kind == RecorderKind::kImageFile; }
  /// The file or node the recorder writes: the unique id without "stdio:".
  std::string path;
  /// The media an image file stands in for; a random-access disk unless the entry names one.
  IMAPI_MEDIA_PHYSICAL_TYPE imageMedia = IMAPI_MEDIA_TYPE_DISK;
  /// Every name the recorder answers to, each ending in a backslash: its path, its drive names and, for a
  /// drive, the udev links to its node ("/dev/sr0\", "/dev/cdrom\", "E:\").
  std::vector<std::string> volumePaths;
};

/// The recorders in enumeration order: the setting's entries first, then the scanned drives the setting
/// does not name; entries that lead to one file or node are one recorder. E_INVALIDARG, with the reason,
/// when two recorders answer to one name (letter case ignored). The setting is read once per value and
/// process; libburn's drive scan runs once per process.
HRESULT ListRecorders(std::vector<RecorderTarget>* recorders, std::string* problem);

/// The recorder whose unique id is uniqueId. Scans for drives only when the setting does not name it.
bool FindRecorder(const std::string& uniqueId, RecorderTarget* target);

/// The recorder whose unique id is uniqueId, or else the one a drive argument names without a setting: a
/// text that holds a '/' is a path (from the working folder when relative, a trailing backslash dropped) of
/// a recorder (as found by what it leads to), or of an image file of its own when its folder exists and the
/// file is missing, empty or holds a disc image, every rule of the setting's image files applied; in the
/// device folder (/dev, or any devtmpfs) only a device node is a recorder. False otherwise, with the reason
/// on standard error: why the path cannot be an image file, why a drive name of the setting is no recorder,
/// or, on a machine with no recorder at all, how to write an image file.
bool RecorderForId(const std::string& uniqueId, RecorderTarget* target);

/// Makes the next discovery read the setting and the files it names again.
void ForgetDiscovery();

}  // namespace posix
}  // namespace platform
