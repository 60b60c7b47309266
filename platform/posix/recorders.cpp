// Recorder discovery: the recorder setting, libburn's drive scan, and the names of each recorder.
#include "platform/posix/recorders.h"

#include <dirent.h>
#include <libburn/libburn.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/posix/media_types.h"
#include "platform/posix/messages.h"

namespace platform {
namespace posix {

const char kRecorderSettingName[] = "MORVADYN_RECORDERS";

namespace {

struct SettingEntry {
  std::string driveName;  // "E:\" or empty
  RecorderTarget target;
};

std::string WithBackslash(const std::string& name) {
  if (!name.empty() && name.back() == '\\') return name;
  return name + "\\";
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return std::string();
}

// The absolute form of a path that may not exist yet: its folder is resolved, its last part kept.
std::string AbsolutePath(const std::string& path) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) absolute = std::string(cwd) + "/" + path;
  }
  std::string real = RealPath(absolute);
  if (!real.empty()) return real;
  size_t slash = absolute.rfind('/');
  std::string folder = RealPath(slash == 0 ? "/" : absolute.substr(0, slash));
  if (folder.empty()) return absolute;
  return (folder == "/" ? "" : folder) + absolute.substr(slash);
}

bool IsDeviceNode(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode));
}

// "[DRIVE=]TARGET[#MEDIA]"; the part before "=" is a drive name only when it holds no "/".
bool ParseEntry(const std::string& text, SettingEntry* entry) {
  std::string target = text;
  size_t equals = text.find('=');
  if (equals != std::string::npos && text.substr(0, equals).find('/') == std::string::npos) {
    if (equals > 0) entry->driveName = WithBackslash(text.substr(0, equals));
    target = text.substr(equals + 1);
  }
  size_t hash = target.rfind('#');
  IMAPI_MEDIA_PHYSICAL_TYPE media = IMAPI_MEDIA_TYPE_DISK;
  if (hash != std::string::npos && ParseMediaName(target.substr(hash + 1), &media))
    target = target.substr(0, hash);
  if (target.empty()) return false;
  RecorderTarget& recorder = entry->target;
  const std::string stdioPrefix = "stdio:";
  if (target.compare(0, stdioPrefix.size(), stdioPrefix) == 0) {
    // libburn's own address of a pseudo-drive: the rest is a file or block device.
    std::string rest = target.substr(stdioPrefix.size());
    if (rest.empty()) return false;
    recorder.kind = RecorderKind::kStdioDrive;
    recorder.path = AbsolutePath(rest);
    recorder.uniqueId = stdioPrefix + recorder.path;
  } else {
    recorder.kind = IsDeviceNode(target) ? RecorderKind::kDrive : RecorderKind::kImageFile;
    recorder.path = recorder.kind == RecorderKind::kImageFile ? AbsolutePath(target) : RealPath(target);
    recorder.uniqueId = recorder.path;
  }
  recorder.isImage = recorder.kind == RecorderKind::kImageFile;
  recorder.imageMedia = media;
  recorder.volumePaths.push_back(WithBackslash(recorder.uniqueId));
  return true;
}

std::vector<SettingEntry> ReadSetting() {
  std::vector<SettingEntry> entries;
  const char* value = getenv(kRecorderSettingName);
  if (value == nullptr) return entries;
  std::string text = value;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    SettingEntry entry;
    if (ParseEntry(text.substr(start, end - start), &entry)) entries.push_back(entry);
    start = end + 1;
  }
  return entries;
}

// Whether a scanned drive writes some media: its CD/DVD write bits, or a profile libburn writes (the only
// way a BD or DVD+ writer shows).
bool IsWriter(burn::burn_drive_info& info) {
  if (info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram) return true;
  static const int kWritten[] = {0x09, 0x0a, 0x11, 0x12, 0x13, 0x14, 0x15, 0x1a, 0x1b, 0x2b, 0x41, 0x43};
  int count = 0;
  int profiles[64];
  char current[64];
  if (burn::burn_drive_get_all_profiles(info.drive, &count, profiles, current) <= 0) return false;
  for (int i = 0; i < count && i < 64; ++i)
    if (std::find(std::begin(kWritten), std::end(kWritten), profiles[i]) != std::end(kWritten)) return true;
  return false;
}

// The device nodes of the writing drives libburn finds; scanned once, since a scan probes every drive.
const std::vector<std::string>& ScannedDrives() {
  static std::once_flag once;
  static std::vector<std::string> nodes;
  std::call_once(once, [] {
    if (!StartBurnLibrary()) return;
    // The scan opens drives without O_EXCL: a busy drive (mounted, or burning in another program) is then
    // listed like any other, and the scan does not wait for it to come free (libburn waits twice 2 s per
    // busy drive otherwise). Grabs stay exclusive.
    burn::burn_preset_device_open(0, 0, 0);
    burn::burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // The scan runs in the background: it is finished only when it returns non-zero.
    int done = 0;
    while ((done = burn::burn_drive_scan(&infos, &count)) == 0) usleep(1000);
    burn::burn_preset_device_open(1, 0, 0);
    if (done < 0) return;
    for (unsigned int i = 0; i < count; ++i) {
      char address[BURN_DRIVE_ADR_LEN];
      if (IsWriter(infos[i]) && burn::burn_drive_get_adr(&infos[i], address) > 0) {
        std::string node = RealPath(address);
        nodes.push_back(node.empty() ? address : node);
      }
      // Let go of each drive at once: it is grabbed again when used.
      burn::burn_drive_info_forget(&infos[i], 0);
    }
    if (infos != nullptr) burn::burn_drive_info_free(infos);
    TakeBurnProblem();
  });
  return nodes;
}

// The links in /dev that lead to a drive's node (udev's /dev/cdrom, /dev/dvd, ...).
void AddDeviceLinks(RecorderTarget* drive) {
  DIR* dev = opendir("/dev");
  if (dev == nullptr) return;
  while (dirent* item = readdir(dev)) {
    std::string path = std::string("/dev/") + item->d_name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
    if (RealPath(path) == drive->uniqueId) drive->volumePaths.push_back(WithBackslash(path));
  }
  closedir(dev);
}

void AddName(RecorderTarget* recorder, const std::string& name) {
  if (name.empty()) return;
  if (std::find(recorder->volumePaths.begin(), recorder->volumePaths.end(), name) ==
      recorder->volumePaths.end())
    recorder->volumePaths.push_back(name);
}

// Entries naming one target become one recorder with all of their drive names.
std::vector<RecorderTarget> Merge(const std::vector<SettingEntry>& entries,
                                  const std::vector<std::string>& drives) {
  std::vector<RecorderTarget> recorders;
  auto find = [&recorders](const std::string& id) {
    for (RecorderTarget& recorder : recorders)
      if (recorder.uniqueId == id) return &recorder;
    return static_cast<RecorderTarget*>(nullptr);
  };
  for (const SettingEntry& entry : entries) {
    RecorderTarget* recorder = find(entry.target.uniqueId);
    if (recorder == nullptr) {
      recorders.push_back(entry.target);
      recorder = &recorders.back();
    }
    AddName(recorder, entry.driveName);
  }
  for (const std::string& node : drives) {
    if (find(node) != nullptr) continue;
    RecorderTarget drive;
    drive.uniqueId = node;
    drive.path = node;
    drive.volumePaths.push_back(WithBackslash(node));
    recorders.push_back(drive);
  }
  for (RecorderTarget& recorder : recorders)
    if (recorder.kind == RecorderKind::kDrive) AddDeviceLinks(&recorder);
  return recorders;
}

}  // namespace

std::vector<RecorderTarget> ListRecorders() { return Merge(ReadSetting(), ScannedDrives()); }

bool FindRecorder(const std::string& uniqueId, RecorderTarget* target) {
  std::vector<SettingEntry> entries = ReadSetting();
  bool named = std::any_of(entries.begin(), entries.end(),
                           [&](const SettingEntry& entry) { return entry.target.uniqueId == uniqueId; });
  std::vector<RecorderTarget> recorders =
      Merge(entries, named ? std::vector<std::string>() : ScannedDrives());
  for (const RecorderTarget& recorder : recorders) {
    if (recorder.uniqueId == uniqueId) {
      *target = recorder;
      return true;
    }
  }
  return false;
}

}  // namespace posix
}  // namespace platform
