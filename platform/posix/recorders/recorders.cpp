// Recorder discovery: the recorder setting, libburn's drive scan, and the names of each recorder.
#include "platform/posix/recorders/recorders.h"

#include <dirent.h>
#include <fcntl.h>
#include <libburn/libburn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "platform/posix/drives/media_types.h"
#include "platform/posix/process/messages.h"
#include "platform/posix/recorders/disc_signature.h"
#include "platform/posix/recorders/target_file.h"
#include "platform/posix/trust/trusted_path.h"

namespace platform {
namespace posix {

const char kRecorderSettingName[] = "MORVADYN_RECORDERS";

namespace {

struct SettingEntry {
  std::string driveName;  // "E:\" or empty
  RecorderTarget target;
  std::string identity;   // what makes entries one recorder: what the target leads to (Resolved)
  bool noDevice = false;  // an entry of the device folder that leads to no device node: no recorder
  mode_t foundType = 0;   // for such an entry, what is at its path instead (0: nothing)
};

std::string WithBackslash(const std::string& name) {
  if (!name.empty() && name.back() == '\\') return name;
  return name + "\\";
}

// Where a path leads by a trusted walk (WalkTrusted: only links and folders no other user could have put
// there or change), so that discovery finds what opening the target finds later.
struct Resolved {
  std::string path;  // absolute, links in its folders resolved; the path as given when the walk failed
  bool device = false;
  mode_t type = 0;          // the file type of what is there; 0 for nothing
  bool inDev = false;       // in the system's device folder (see InDeviceFolder)
  int walkError = 0;        // errno of a walk that did not reach the folder holding the last name
  std::string walkProblem;  // and why, in words
  std::string identity;     // "inode:DEV:INO" of what is there, or "path:PATH" for nothing yet
  std::string problem;      // why the path needs what another user could change; empty when it does not
};

// Whether a file system is a devtmpfs: the kernel's device folder, whose entries stand for devices.
bool IsDevtmpfs(dev_t device) {
  // Asked once per file system: a setting of thousands of image files in one folder reads the table once.
  static std::mutex mutex;
  static std::unordered_map<dev_t, bool> known;
  std::lock_guard<std::mutex> hold(mutex);
  auto seen = known.find(device);
  if (seen != known.end()) return seen->second;
  bool& answer = known[device];
  FILE* mounts = fopen("/proc/self/mountinfo", "re");
  if (mounts == nullptr) return false;
  std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char line[4096];
  bool found = false;
  while (!found && fgets(line, sizeof line, mounts) != nullptr) {
    // "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [FIELDS...] - FSTYPE SOURCE SUPER"
    char id[32], parent[32], numbers[64];
    if (sscanf(line, "%31s %31s %63s", id, parent, numbers) != 3 || wanted != numbers) continue;
    const char* dash = strstr(line, " - ");
    found = dash != nullptr && strncmp(dash + 3, "devtmpfs ", 9) == 0;
  }
  fclose(mounts);
  answer = found;
  return found;
}

// Whether the folder (open, or -1 when it could not be reached) lies in the system's device folder: on the
// file system of /dev itself (not in a mount below it, such as /dev/shm), or on any devtmpfs. What is there
// stands for a device: a file made there stands for none, and only fills memory while hiding the device
// that may come.
bool InDeviceFolder(int folder, const std::string& path) {
  struct stat here, dev;
  bool named = path == "/dev" || path.compare(0, 5, "/dev/") == 0;
  if (folder < 0 || fstat(folder, &here) != 0) return named;
  if (named && stat("/dev", &dev) == 0 && dev.st_dev == here.st_dev) return true;
  return IsDevtmpfs(here.st_dev);
}

// With followLast, a link at the last name that may be followed is followed, so a drive named by a udev
// link is found at its node; without, the last name is kept as it is, so that a link there is seen, and
// refused, when the target is opened.
Resolved Resolve(const std::string& path, bool followLast) {
  Resolved resolved;
  TrustedWalk walk;
  WalkTrusted(path, followLast, &walk);
  struct stat info;
  if (walk.folder < 0) {
    if (walk.refused) resolved.problem = walk.problem;
    resolved.walkError = walk.error;
    resolved.walkProblem = walk.problem;
    resolved.path = path;
    while (resolved.path.size() > 1 && resolved.path.back() == '/') resolved.path.pop_back();
  } else {
    resolved.path = walk.Path();
    if (fstatat(walk.folder, walk.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      resolved.type = info.st_mode & S_IFMT;
      resolved.device = S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode);
      resolved.identity = "inode:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
  }
  resolved.inDev = InDeviceFolder(walk.folder, resolved.path);
  if (resolved.identity.empty()) resolved.identity = "path:" + resolved.path;
  return resolved;
}

std::string TypeName(mode_t type) {
  if (S_ISLNK(type)) return "a symbolic link";
  if (S_ISDIR(type)) return "a folder";
  if (S_ISFIFO(type)) return "a fifo";
  if (S_ISSOCK(type)) return "a socket";
  return "a regular file";
}

// Why a path in the device folder that leads to no device node is no recorder: the drive (or, for a stdio
// pseudo-drive, the device) is not there. type is what is there instead, 0 for nothing; named, how the
// command named it when not by this path.
std::string NoDeviceReason(const std::string& path, bool stdio, mode_t type, const std::string& named) {
  std::string reason = std::string(stdio ? "no device at " : "no drive at ") + path;
  if (!named.empty()) reason += " (MORVADYN_RECORDERS names it " + named + ")";
  if (type == 0) return reason;
  reason += ": it is " + TypeName(type) + ", not a device node";
  if (S_ISREG(type)) reason += " (an earlier write may have left it there: remove it)";
  return reason;
}

// "[DRIVE=]TARGET[#MEDIA]"; the part before "=" is a drive name only when it holds no "/", and the last
// "#" starts the medium's name, so that a file name may hold "#" ("/d/a#b.iso#DISK"). False for an empty
// entry, and, with the reason in problem, for one that refuses the whole setting: a medium of no known name
// (a misspelt one taken as part of the path would make a disc of no size limit under another name), a
// relative path, or one that needs a link or folder another user could change. An entry of the device
// folder that leads to no device node is kept as no recorder (noDevice): the drive is not there, and the
// setting's other entries still work.
bool ParseEntry(const std::string& text, SettingEntry* entry, std::string* problem) {
  std::string target = text;
  size_t equals = text.find('=');
  if (equals != std::string::npos && text.substr(0, equals).find('/') == std::string::npos) {
    if (equals > 0) entry->driveName = WithBackslash(text.substr(0, equals));
    target = text.substr(equals + 1);
  }
  size_t hash = target.rfind('#');
  IMAPI_MEDIA_PHYSICAL_TYPE media = IMAPI_MEDIA_TYPE_DISK;
  if (hash != std::string::npos) {
    std::string name = target.substr(hash + 1);
    if (!ParseMediaName(name, &media)) {
      *problem =
          std::string(kRecorderSettingName) + ": unknown medium \"" + name +
          "\" (the media: " + KnownMediaNames() +
          ", in any letter case, or their numbers 1 to 19; a file name that holds \"#\" is followed by "
          "its medium, #DISK) in the entry " +
          text;
      return false;
    }
    target = target.substr(0, hash);
  }
  if (target.empty()) return false;
  RecorderTarget& recorder = entry->target;
  const std::string stdioPrefix = "stdio:";
  bool stdio = target.compare(0, stdioPrefix.size(), stdioPrefix) == 0;
  // libburn's own address of a pseudo-drive: the rest is a file or block device.
  std::string path = stdio ? target.substr(stdioPrefix.size()) : target;
  if (path.empty()) return false;
  // A relative path would be found from whatever folder a command runs in (a script's, cron's).
  if (path[0] != '/') {
    *problem = std::string(kRecorderSettingName) + ": " + path +
               " is not an absolute path: it would be looked up from the folder each command runs in";
    return false;
  }
  Resolved resolved = Resolve(path, !stdio);
  if (!stdio && !resolved.device) resolved = Resolve(path, false);
  if (!resolved.problem.empty()) {
    *problem = std::string(kRecorderSettingName) + ": " + path + ": " + resolved.problem;
    return false;
  }
  if (!resolved.device && resolved.inDev) {
    entry->target.path = path;
    entry->target.kind = stdio ? RecorderKind::kStdioDrive : RecorderKind::kDrive;
    entry->noDevice = true;
    entry->foundType = resolved.type;
    return true;
  }
  recorder.kind = stdio             ? RecorderKind::kStdioDrive
                  : resolved.device ? RecorderKind::kDrive
                                    : RecorderKind::kImageFile;
  recorder.path = resolved.path;
  recorder.uniqueId = stdio ? stdioPrefix + recorder.path : recorder.path;
  recorder.imageMedia = media;
  recorder.volumePaths.push_back(WithBackslash(recorder.uniqueId));
  entry->identity = resolved.identity;
  return true;
}

// The setting's entries; none, with the reason in problem, when one of them is refused.
std::vector<SettingEntry> ReadSetting(const std::string& text, std::string* problem) {
  std::vector<SettingEntry> entries;
  size_t start = 0;
  while (start <= text.size() && problem->empty()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    SettingEntry entry;
    if (ParseEntry(text.substr(start, end - start), &entry, problem)) entries.push_back(entry);
    if (!problem->empty()) return std::vector<SettingEntry>();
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
        nodes.push_back(Resolve(address, true).path);
      }
      // Let go of each drive at once: it is grabbed again when used.
      burn::burn_drive_info_forget(&infos[i], 0);
    }
    if (infos != nullptr) burn::burn_drive_info_free(infos);
    TakeBurnProblem();
  });
  return nodes;
}

// The links in /dev to each drive node (udev's /dev/cdrom, /dev/dvd, ...), read once per discovery.
std::unordered_map<std::string, std::vector<std::string>> DeviceLinks() {
  std::unordered_map<std::string, std::vector<std::string>> links;
  DIR* dev = opendir("/dev");
  if (dev == nullptr) return links;
  while (dirent* item = readdir(dev)) {
    if (item->d_type != DT_LNK && item->d_type != DT_UNKNOWN) continue;
    std::string path = std::string("/dev/") + item->d_name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
    Resolved node = Resolve(path, true);
    if (node.device) links[node.path].push_back(path);
  }
  closedir(dev);
  for (auto& entry : links) std::sort(entry.second.begin(), entry.second.end());
  return links;
}

void AddName(RecorderTarget* recorder, const std::string& name) {
  if (name.empty()) return;
  if (std::find(recorder->volumePaths.begin(), recorder->volumePaths.end(), name) ==
      recorder->volumePaths.end())
    recorder->volumePaths.push_back(name);
}

std::string FoldedCase(const std::string& name) {
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// The recorders of a setting and a drive scan: entries leading to one file become one recorder with all of
// their drive names. A name that two recorders answer to, letter case ignored as the drive lookup ignores
// it, would pick either of them: the setting is refused.
struct Discovery {
  std::vector<RecorderTarget> recorders;
  std::unordered_map<std::string, size_t> byUniqueId;
  std::unordered_map<std::string, size_t> byIdentity;  // what each recorder's target leads to (Resolved)
  std::vector<SettingEntry> noDevice;                  // entries whose drive is not there
  std::string problem;                                 // why the setting is refused; empty when it is not
};

Discovery Discover(const std::vector<SettingEntry>& entries, const std::vector<std::string>& drives) {
  Discovery found;
  std::vector<RecorderTarget>& recorders = found.recorders;
  std::unordered_map<std::string, size_t>& byIdentity = found.byIdentity;
  // What makes two entries one recorder: the file or node they lead to (hard links, "..", the links of a
  // drive), or, for a file that does not exist yet, its path.
  auto add = [&](const RecorderTarget& target, const std::string& identity) -> RecorderTarget* {
    auto known = byIdentity.emplace(identity, recorders.size());
    if (!known.second) return &recorders[known.first->second];
    recorders.push_back(target);
    return &recorders.back();
  };
  for (const SettingEntry& entry : entries) {
    if (entry.noDevice)
      found.noDevice.push_back(entry);
    else
      AddName(add(entry.target, entry.identity), entry.driveName);
  }
  for (const std::string& node : drives) {
    RecorderTarget drive;
    drive.uniqueId = node;
    drive.path = node;
    drive.volumePaths.push_back(WithBackslash(node));
    add(drive, Resolve(node, true).identity);
  }
  bool anyDrive = std::any_of(recorders.begin(), recorders.end(),
                              [](const RecorderTarget& r) { return r.kind == RecorderKind::kDrive; });
  if (anyDrive) {
    std::unordered_map<std::string, std::vector<std::string>> links = DeviceLinks();
    for (RecorderTarget& recorder : recorders) {
      if (recorder.kind != RecorderKind::kDrive) continue;
      auto found = links.find(recorder.path);
      if (found == links.end()) continue;
      for (const std::string& link : found->second) AddName(&recorder, WithBackslash(link));
    }
  }
  std::unordered_map<std::string, size_t> byName;
  for (size_t i = 0; i < recorders.size(); ++i) {
    found.byUniqueId.emplace(recorders[i].uniqueId, i);
    for (const std::string& name : recorders[i].volumePaths) {
      auto named = byName.emplace(FoldedCase(name), i);
      if (named.second || named.first->second == i) continue;
      const RecorderTarget& other = recorders[named.first->second];
      found.problem = std::string(kRecorderSettingName) + " is ambiguous: the name " + name + " of " +
                      recorders[i].uniqueId + " is also, letter case ignored, a name of " + other.uniqueId +
                      "; give each recorder names of its own";
      return found;
    }
  }
  return found;
}

// One discovery per process and setting: commands open recorders one after another, and each would
// otherwise read the whole setting again.
struct DiscoveryCache {
  std::mutex mutex;
  bool valid = false;
  bool scanned = false;
  std::string setting;
  Discovery discovery;
};

DiscoveryCache& Cache() {
  static DiscoveryCache cache;
  return cache;
}

// The discovery of the current setting; with the drive scan when scan is set (a unique id the setting
// names needs none).
const Discovery& CurrentDiscovery(bool scan) {
  DiscoveryCache& cache = Cache();
  const char* value = getenv(kRecorderSettingName);
  std::string setting = value == nullptr ? std::string() : value;
  if (!cache.valid || cache.setting != setting || (scan && !cache.scanned)) {
    std::string problem;
    std::vector<SettingEntry> entries = ReadSetting(setting, &problem);
    cache.discovery = Discover(entries, scan ? ScannedDrives() : std::vector<std::string>());
    if (!problem.empty()) cache.discovery.problem = problem;
    cache.setting = setting;
    cache.scanned = scan;
    cache.valid = true;
  }
  return cache.discovery;
}

}  // namespace

HRESULT ListRecorders(std::vector<RecorderTarget>* recorders, std::string* problem) {
  std::lock_guard<std::mutex> hold(Cache().mutex);
  const Discovery& discovery = CurrentDiscovery(true);
  *problem = discovery.problem;
  if (!problem->empty()) return E_INVALIDARG;
  *recorders = discovery.recorders;
  return S_OK;
}

bool FindRecorder(const std::string& uniqueId, RecorderTarget* target) {
  std::lock_guard<std::mutex> hold(Cache().mutex);
  for (bool scan : {false, true}) {
    const Discovery& discovery = CurrentDiscovery(scan || Cache().scanned);
    auto found = discovery.byUniqueId.find(uniqueId);
    if (found != discovery.byUniqueId.end()) {
      *target = discovery.recorders[found->second];
      return true;
    }
  }
  return false;
}

namespace {

// How a recorder can be had on a machine that has none.
const char kNoRecorderHint[] =
    "no optical drive was found, and MORVADYN_RECORDERS names no recorder: to write an image file, give its "
    "path as the drive (morvadyn /write ~/photos ~/photos.iso)";

// A drive name of the setting whose drive is not there: why it is no recorder, or the empty text.
std::string NoDeviceReason(const Discovery& discovery, const std::string& name) {
  for (const SettingEntry& entry : discovery.noDevice)
    if (!entry.driveName.empty() && FoldedCase(entry.driveName) == FoldedCase(WithBackslash(name)))
      return NoDeviceReason(entry.target.path, entry.target.kind == RecorderKind::kStdioDrive,
                            entry.foundType, name);
  return std::string();
}

// The absolute path without "." names and empty ones (as messages show it); ".." stays, for links.
std::string WithoutDots(const std::string& path) {
  std::string shown;
  for (size_t start = 1; start <= path.size();) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string name = path.substr(start, end - start);
    if (!name.empty() && name != ".") shown += "/" + name;
    start = end + 1;
  }
  if (!path.empty() && path.back() == '/' && !shown.empty()) shown += "/";
  return shown.empty() ? "/" : shown;
}

// Why an existing file cannot stand in for a disc: only an empty file or a disc image can (a file of any
// other kind would be taken for a disc that holds data, and /erase would empty it). Empty when it can.
std::string NotAnImageFile(const RecorderTarget& target) {
  TrustedWalk walk;
  WalkTrusted(target.path, false, &walk);
  int fd = walk.folder < 0 ? -1
                           : openat(walk.folder, walk.name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::string("it cannot be read: ") + strerror(walk.folder < 0 ? walk.error : errno);
  struct stat info;
  std::string why;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    why = "it is no longer the regular file it was";
  else if (info.st_size != 0 && !HoldsDiscImage(fd))
    why = "it is not empty and holds no disc image (no ISO 9660 or UDF volume)";
  close(fd);
  return why;
}

// The image file that a path names, for a recorder of its own: false, with the reason on standard error,
// when the path cannot be one. Every rule of an image file of the setting applies (CheckTarget).
bool ImageFileAt(const std::string& path, const Discovery& discovery, RecorderTarget* target) {
  std::string given = path;
  Resolved followed = Resolve(path, true);
  auto known = discovery.byIdentity.find(followed.identity);
  if (followed.problem.empty() && known != discovery.byIdentity.end()) {
    *target = discovery.recorders[known->second];
    return true;
  }
  if (followed.device) {
    ReportProblem(given + ": the drive scan found no writing optical drive there");
    return false;
  }
  Resolved resolved = Resolve(path, false);
  if (!resolved.problem.empty()) {
    ReportProblem(given + ": " + resolved.problem);
    return false;
  }
  if (resolved.inDev) {
    ReportProblem(NoDeviceReason(given, false, resolved.type, std::string()));
    return false;
  }
  if (resolved.walkError != 0) {
    bool tilde = given.find("/~/") != std::string::npos;
    ReportProblem(given + " cannot be an image file: " + resolved.walkProblem +
                  (tilde ? " (a ~ in quotes is not the home folder)" : ""));
    return false;
  }
  if (resolved.type != 0 && !S_ISREG(resolved.type)) {
    ReportProblem(given + " cannot be an image file: it is " + TypeName(resolved.type) +
                  (S_ISLNK(resolved.type) ? " (name the file it leads to)" : ""));
    return false;
  }
  RecorderTarget image;
  image.kind = RecorderKind::kImageFile;
  image.path = resolved.path;
  image.uniqueId = resolved.path;
  image.volumePaths.push_back(WithBackslash(resolved.path));
  TargetProblem problem = CheckTarget(image);
  if (FAILED(problem.code)) {
    ReportProblem(problem.reason);
    return false;
  }
  std::string why = resolved.type == 0 ? std::string() : NotAnImageFile(image);
  if (!why.empty()) {
    ReportProblem(given + " cannot be an image file: " + why);
    return false;
  }
  *target = image;
  return true;
}

}  // namespace

bool RecorderForId(const std::string& uniqueId, RecorderTarget* target) {
  if (FindRecorder(uniqueId, target)) return true;
  std::lock_guard<std::mutex> hold(Cache().mutex);
  const Discovery& discovery = CurrentDiscovery(true);
  if (!discovery.problem.empty()) return false;
  if (uniqueId.find('/') == std::string::npos) {
    std::string reason = NoDeviceReason(discovery, uniqueId);
    if (!reason.empty())
      ReportProblem(reason);
    else if (discovery.recorders.empty() && !uniqueId.empty())
      ReportProblem(kNoRecorderHint);
    return false;
  }
  // A drive name may end in a backslash; a path is taken from the working folder, as a source is.
  std::string path = uniqueId;
  if (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (path[0] != '/') {
    char* folder = getcwd(nullptr, 0);
    if (folder == nullptr) {
      ReportProblem(path + ": the working folder cannot be named: " + strerror(errno));
      return false;
    }
    path = std::string(folder) + "/" + path;
    free(folder);
  }
  return ImageFileAt(WithoutDots(path), discovery, target);
}

void ForgetDiscovery() {
  std::lock_guard<std::mutex> hold(Cache().mutex);
  Cache().valid = false;
}

}  // namespace posix
}  // namespace platform
